// Preloaded into kestrel-tree by a test: a mailbox read back is not what was
// written, as with a disk that returns other bytes. Every file opened for
// reading only whose name ends with KESTREL_TEST_CORRUPT (a mailbox is
// opened so only to be read back) has the last byte of each piece read from
// it changed. Every other call goes to the C library.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxFd = 4096;
bool corrupt[kMaxFd];

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void Note(int fd, const char* path, int flags) {
  if (fd < 0 || fd >= kMaxFd) return;
  corrupt[fd] = false;
  const char* ending = std::getenv("KESTREL_TEST_CORRUPT");
  if (ending == nullptr || (flags & O_ACCMODE) != O_RDONLY) return;
  const size_t path_size = std::strlen(path);
  const size_t ending_size = std::strlen(ending);
  corrupt[fd] =
      path_size >= ending_size && std::strcmp(path + path_size - ending_size, ending) == 0;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  const int fd = Next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
  Note(fd, path, flags);
  return fd;
}

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  const ssize_t got = Next<ssize_t (*)(int, void*, size_t)>("read")(fd, buffer, size);
  if (got > 0 && fd >= 0 && fd < kMaxFd && corrupt[fd]) static_cast<char*>(buffer)[got - 1] ^= 0x20;
  return got;
}
