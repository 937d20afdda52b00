// Preloaded into kestrel by tests: one system call fails the way a file
// system can make it fail, chosen by KESTREL_TEST_FAIL:
//   flock  ENOLCK, as on an NFS mount without its lock service;
//   fsync  EIO, as when the disk refuses the data at the end.
// Every other call goes to the C library.
#include <dlfcn.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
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
