#include "platform/file_range.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool CopyFileRange(int from, int to, uint64_t offset, uint64_t size) {
  auto at = static_cast<off_t>(offset);
  while (size > 0) {
    const ssize_t n = sendfile(to, from, &at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;  // the source ended early
    if (n <= 0) return false;
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

bool CheckFileBytes(int fd, uint64_t size, const BytesCheck& check) {
  if (size == 0) return check({});
  void* bytes = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (bytes == MAP_FAILED) return false;
  const bool accepted = check({static_cast<const char*>(bytes), static_cast<size_t>(size)});
  munmap(bytes, size);
  return accepted;
}

Descriptor MemoryFileFromRange(const std::string& name, const std::string& file, uint64_t offset,
                               uint64_t size, const BytesCheck& check, bool sealed,
                               RangeCopyFailure* failure, std::error_code* reason) {
  *failure = RangeCopyFailure::kCannotCopy;
  Descriptor source(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  // Close-on-exec: a command the program runs never inherits it.
  Descriptor memory(memfd_create(name.c_str(), MFD_CLOEXEC | (sealed ? MFD_ALLOW_SEALING : 0U)));
  if (!source.valid() || !memory.valid() ||
      !CopyFileRange(source.get(), memory.get(), offset, size)) {
    *reason = std::error_code(errno, std::generic_category());
    return Descriptor();
  }
  if (!CheckFileBytes(memory.get(), size, check)) {
    *failure = RangeCopyFailure::kRefused;
    return Descriptor();
  }
  if (sealed && (fchmod(memory.get(), S_IRUSR) != 0 ||
                 fcntl(memory.get(), F_ADD_SEALS,
                       F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)) {
    *reason = std::error_code(errno, std::generic_category());
    return Descriptor();
  }
  *failure = RangeCopyFailure::kNone;
  return memory;
}

std::string PathOfDescriptor(int fd) {
  const std::string path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
  return access(path.c_str(), F_OK) == 0 ? path : std::string();
}

}  // namespace platform
