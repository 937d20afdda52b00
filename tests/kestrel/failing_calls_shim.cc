// Preloaded into kestrel by tests: one system call fails the way a file
// system can make it fail, chosen by KESTREL_TEST_FAIL:
//   flock  ENOLCK, as on an NFS mount without its lock service;
//   fsync  EIO, as when the disk refuses the data at the end;
//   shrink, grow  a message file changes while it is read (below).
// Every other call goes to the C library.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Fails(const char* call) {
  const char* chosen = std::getenv("KESTREL_TEST_FAIL");
  return chosen != nullptr && std::strcmp(chosen, call) == 0;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int flock(int fd, int operation) {
  if (Fails("flock")) {
    errno = ENOLCK;
    return -1;
  }
  return Next<int (*)(int, int)>("flock")(fd, operation);
}

extern "C" int fsync(int fd) {
  if (Fails("fsync")) {
    errno = EIO;
    return -1;
  }
  return Next<int (*)(int)>("fsync")(fd);
}

// shrink, grow: the message file SHRINK.MSG (GROW.MSG) is cut to what was
// read of it (has a line added) after its first read, as when another
// program writes it during the conversion.
extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  const ssize_t n = next(fd, buffer, count);
  const bool shrink = Fails("shrink");
  if (n <= 0 || !(shrink || Fails("grow"))) return n;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return n;
  path[length] = '\0';
  const char* name = shrink ? "/SHRINK.MSG" : "/GROW.MSG";
  const size_t name_length = std::strlen(name);
  if (static_cast<size_t>(length) < name_length ||
      std::strcmp(path + length - name_length, name) != 0) {
    return n;
  }
  static bool done = false;
  if (done) return n;
  done = true;
  if (shrink) {
    if (truncate(path, lseek(fd, 0, SEEK_CUR)) != 0) std::abort();
  } else {
    const int out = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    const char more[] = "a line added meanwhile\r\n";
    if (write(out, more, sizeof more - 1) < 0) std::abort();
    close(out);
  }
  return n;
}
