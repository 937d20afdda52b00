#include "platform/lock_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

struct ClosedAtEnd {
  int fd;
  ~ClosedAtEnd() { close(fd); }
};

}  // namespace

LockProbe ProbeLock(const std::filesystem::path& path) {
  LockProbe probe;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    probe.error = {errno, std::generic_category()};
    return probe;
  }
  const ClosedAtEnd closer{fd};
  struct flock query = {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  query.l_start = 0;
  query.l_len = 0;  // to the end, however long it grows
  if (fcntl(fd, F_GETLK, &query) != 0) {
    probe.error = {errno, std::generic_category()};
  } else {
    probe.locked = query.l_type != F_UNLCK;
  }
  return probe;
}

}  // namespace platform
