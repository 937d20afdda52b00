#include "launcher/container.h"

#include <array>
#include <cstring>

namespace launcher {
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
  if (file_size < kTrailerSize) return;
  std::string trailer(kTrailerSize, '\0');
  if (!source_->Read(file_size - kTrailerSize, kTrailerSize, trailer.data())) return;
  std::optional<PayloadLayout> layout = ParseTrailer(AsBytes(trailer), file_size);
  if (!layout) return;
  // ParseTrailer bounds the index by the file, so this buffer is too.
  std::string index(size_t{layout->count} * kIndexEntrySize, '\0');
  if (!source_->Read(layout->index_start, index.size(), index.data())) return;
  std::optional<std::vector<IndexEntry>> entries = ParseIndex(AsBytes(index), *layout);
  if (!entries) return;
  entries_ = std::move(*entries);
  payload_start_ = layout->payload_start;
}

const IndexEntry* Container::Find(uint16_t id) const {
  for (const IndexEntry& entry : entries_) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

std::optional<uint32_t> Container::Size(uint16_t id) const {
  const IndexEntry* entry = Find(id);
  if (!entry) return std::nullopt;
  return entry->size;
}

std::optional<std::string> Container::Load(uint16_t id) const {
  const IndexEntry* entry = Find(id);
  if (!entry) return std::nullopt;
  std::string bytes(entry->size, '\0');
  if (!source_->Read(entry->offset, bytes.size(), bytes.data())) return std::nullopt;
  return bytes;
}

}  // namespace launcher
