#include "container/container.h"

#include <cstring>

#include "container/crc32c.h"

namespace container {
namespace {

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  bool Read(uint64_t offset, size_t length, char* out) const override {
    if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
    std::memcpy(out, bytes_.data() + offset, length);
    return true;
  }

 private:
  std::string bytes_;
};

std::span<const unsigned char> AsBytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

}  // namespace

Container Container::FromBytes(std::string bytes) {
  return Container(std::make_unique<MemorySource>(std::move(bytes)));
}

Container::Container(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {
  const uint64_t file_size = source_->size();
  payload_start_ = file_size;
  if (source_->open_error() != 0) {
    status_ = Status::kUnreadable;
    return;
  }
  if (file_size < kTrailerSize) return;
  std::string trailer(kTrailerSize, '\0');
  if (!source_->Read(file_size - kTrailerSize, kTrailerSize, trailer.data())) {
    status_ = Status::kUnreadable;
    return;
  }
  PayloadLayout layout;
  switch (ParseTrailer(AsBytes(trailer), file_size, &layout)) {
    case TrailerCheck::kValid:
      break;
    case TrailerCheck::kNoMagic:
      return;
    case TrailerCheck::kOtherVersion:
      // Where the payload starts still counts: a packer drops it whole.
      payload_start_ = layout.payload_start;
      status_ = Status::kInvalid;
      return;
    case TrailerCheck::kInconsistent:
      status_ = Status::kInvalid;
      return;
  }
  status_ = Status::kInvalid;
  // ParseTrailer bounds the index by the file, so this buffer is too.
  std::string index(IndexSize(layout), '\0');
  if (!source_->Read(layout.index_start, index.size(), index.data())) return;
  std::optional<std::vector<IndexEntry>> entries = ParseIndex(AsBytes(index), layout);
  if (!entries) return;
  entries_ = std::move(*entries);
  if (const IndexEntry* directory = Find(kProgramDirectoryId, ResourceKind::kResource);
      directory != nullptr && !Intact(*directory)) {
    entries_.clear();
    return;
  }
  payload_start_ = layout.payload_start;
  status_ = Status::kValid;
}

const IndexEntry* Container::Find(uint16_t id, ResourceKind kind) const {
  for (const IndexEntry& entry : entries_) {
    if (entry.id == id && entry.kind == kind) return &entry;
  }
  return nullptr;
}

std::optional<std::string> Container::Read(const IndexEntry& entry) const {
  std::string bytes(entry.size, '\0');
  if (!source_->Read(entry.offset, bytes.size(), bytes.data())) return std::nullopt;
  if (Crc32c(bytes) != entry.crc) return std::nullopt;
  return bytes;
}

bool Container::Intact(const IndexEntry& entry) const { return Read(entry).has_value(); }

std::optional<uint32_t> Container::Size(uint16_t id, ResourceKind kind) const {
  const IndexEntry* entry = Find(id, kind);
  if (!entry) return std::nullopt;
  return entry->size;
}

std::optional<std::string> Container::Load(uint16_t id, ResourceKind kind) const {
  const IndexEntry* entry = Find(id, kind);
  if (!entry) return std::nullopt;
  return Read(*entry);
}

}  // namespace container
