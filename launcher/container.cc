#include "launcher/container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace launcher {
namespace {

class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::filesystem::path& path)
      : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat info;
    if (fd_ >= 0 && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
      size_ = static_cast<uint64_t>(info.st_size);
    }
  }
  ~FileSource() override {
    if (fd_ >= 0) close(fd_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  uint64_t size() const override { return size_; }

  bool Read(uint64_t offset, size_t length, char* out) const override {
    if (fd_ < 0 || offset > size_ || length > size_ - offset) return false;
    while (length > 0) {
      ssize_t n = pread(fd_, out, length, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      out += n;
      offset += static_cast<uint64_t>(n);
      length -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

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

Container Container::OpenFile(const std::filesystem::path& path) {
  return Container(std::make_unique<FileSource>(path));
}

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

bool NamesEqual(std::string_view entry_name, std::string_view requested) {
  if (entry_name.size() != requested.size()) return false;
  auto fold = [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
  };
  for (size_t i = 0; i < entry_name.size(); ++i) {
    if (fold(entry_name[i]) != fold(requested[i])) return false;
  }
  return true;
}

std::vector<std::string> DirectoryNames(std::string_view directory) {
  std::vector<std::string> names;
  for (size_t at = 0; at + kDirectoryEntrySize <= directory.size(); at += kDirectoryEntrySize) {
    std::string_view entry = directory.substr(at, kDirectoryEntrySize);
    names.emplace_back(entry.substr(0, entry.find('\0')));
  }
  return names;
}

}  // namespace launcher
