// A lock that says a file is in use by this process: an exclusive
// open-file-description record lock (fcntl), the kind ProbeLock sees, taken
// without waiting and held for as long as its descriptor stays open. When the
// process ends in any way, a crash or SIGKILL too, the kernel lets it go, so
// a file whose lock can be taken was left by a process that is gone.
#ifndef PLATFORM_HELD_LOCK_H_
#define PLATFORM_HELD_LOCK_H_

#include <filesystem>
#include <system_error>

#include "platform/descriptor.h"

namespace platform {

struct HeldLock {
  std::error_code error;       // the file could not be opened or made, or is no plain file
  bool held_by_other = false;  // another open of it holds the lock (another process, or this one)
  Descriptor descriptor;       // open, holding the lock, when neither of the above
};

// Opens `path` for writing, making it (mode 0600) when it is not there, and
// takes the lock. A symbolic link is never followed (ELOOP), and anything but
// a plain file is refused (EINVAL). The descriptor is not inherited by the
// commands the process starts.
HeldLock HoldLock(const std::filesystem::path& path);

}  // namespace platform

#endif  // PLATFORM_HELD_LOCK_H_
