// Whole files as bytes: reading one, reading pieces of one at given offsets,
// and replacing one so that a reader sees either the old or the new bytes,
// never a mix.
#ifndef PLATFORM_FILE_BYTES_H_
#define PLATFORM_FILE_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/descriptor.h"

namespace platform {

// Reads the whole of `path`, a regular file, into *bytes. On failure returns
// false and puts "PATH: cannot open: reason" (or "cannot read", "is a
// directory", "not a regular file") in *error. A FIFO or a device is refused
// without waiting or reading.
bool ReadWholeFile(const std::filesystem::path& path, std::string* bytes, std::string* error);

// Writes `bytes` to a new file beside `path`, flushes it to the disk, gives it
// the mode 0777 (executable) or 0666 (not) less the umask, and renames it
// over `path`. On failure `path` is as it was, the temporary file is gone, and
// *error says what failed ("PATH: cannot write: reason").
bool ReplaceFileAtomically(const std::filesystem::path& path, const std::string& bytes,
                           bool executable, std::string* error);

// A file opened for reading at any offset. A path that cannot be opened, or
// that is not a regular file, gives an object that is not open(): size 0,
// every read fails.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::filesystem::path& path);
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  bool open() const { return fd_.valid(); }
  // errno of the failed open, 0 when open.
  int open_error() const { return open_error_; }
  std::uint64_t size() const { return size_; }
  // Reads exactly `length` bytes at `offset`; false when they cannot all be read.
  bool ReadAt(std::uint64_t offset, std::size_t length, char* out) const;

 private:
  Descriptor fd_;
  int open_error_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_FILE_BYTES_H_
