#include "container/container_file.h"

#include <memory>

#include "platform/files.h"

namespace container {
namespace {

class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::filesystem::path& path) : file_(path) {}
  uint64_t size() const override { return file_.size(); }
  bool Read(uint64_t offset, size_t length, char* out) const override {
    return file_.ReadAt(offset, length, out);
  }
  int open_error() const override { return file_.open() ? 0 : file_.open_error(); }

 private:
  platform::ReadOnlyFile file_;
};

}  // namespace

Container OpenContainerFile(const std::filesystem::path& path) {
  return Container(std::make_unique<FileSource>(path));
}

}  // namespace container
