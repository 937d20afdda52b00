// Whether another process holds a lock on a file, asked without taking one:
// a Thunderbird that runs holds one on its profile's ".parentlock" file.
#ifndef PLATFORM_LOCK_PROBE_H_
#define PLATFORM_LOCK_PROBE_H_

#include <filesystem>
#include <system_error>

namespace platform {

struct LockProbe {
  std::error_code error;  // the file could not be opened for reading
  bool locked = false;    // another process holds a record (fcntl) lock on part of it
};

// Opens `path` for reading only (without waiting on a FIFO, and never
// creating it) and asks whether any other process's record lock, POSIX or
// open-file-description, would conflict with a write lock on all of it.
LockProbe ProbeLock(const std::filesystem::path& path);

}  // namespace platform

#endif  // PLATFORM_LOCK_PROBE_H_
