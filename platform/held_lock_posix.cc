#include "platform/held_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

HeldLock HoldLock(const std::filesystem::path& path) {
  HeldLock result;
  Descriptor fd(
      open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    result.error = {errno, std::generic_category()};
    return result;
  }
  struct stat facts;
  if (fstat(fd.get(), &facts) != 0) {
    result.error = {errno, std::generic_category()};
    return result;
  }
  if (!S_ISREG(facts.st_mode)) {
    result.error = std::make_error_code(std::errc::invalid_argument);
    return result;
  }
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however long it grows
  if (fcntl(fd.get(), F_OFD_SETLK, &lock) != 0) {
    if (errno == EAGAIN || errno == EACCES) {
      result.held_by_other = true;
    } else {
      result.error = {errno, std::generic_category()};
    }
    return result;
  }
  result.descriptor = std::move(fd);
  return result;
}

}  // namespace platform
