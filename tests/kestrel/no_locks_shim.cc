// Preloaded into kestrel by a test: flock() answers as on a file system
// without locks (an NFS mount without its lock service).
#include <sys/file.h>

#include <cerrno>

extern "C" int flock(int, int) {
  errno = ENOLCK;
  return -1;
}
