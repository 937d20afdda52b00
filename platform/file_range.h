// A range of bytes of one file (a resource of the executable's own container)
// made into a file of its own: copied inside the kernel, and looked at
// through a mapping, so that a check sees exactly the bytes a reader will.
#ifndef PLATFORM_FILE_RANGE_H_
#define PLATFORM_FILE_RANGE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/files.h"

namespace platform {

// Sees the bytes of a copy; true accepts them.
using BytesCheck = std::function<bool(std::string_view)>;

// Copies the `size` bytes at `offset` of the open file `from` to the current
// position of `to`. False, with errno set, when they cannot all be copied.
bool CopyFileRange(int from, int to, uint64_t offset, uint64_t size);

// Whether `check` accepts the first `size` bytes of the open file `fd`, seen
// through a mapping of it (no buffer, no copy). False also when the file
// cannot be mapped.
bool CheckFileBytes(int fd, uint64_t size, const BytesCheck& check);

// Why MemoryFileFromRange gave no file.
enum class RangeCopyFailure {
  kNone,
  kCannotCopy,  // the source or the memory file could not be opened or filled (*error says why)
  kRefused,     // `check` did not accept the bytes
};

// An anonymous memory file (close-on-exec; `name` shows in /proc/PID/maps)
// holding the `size` bytes at `offset` of `file`, which `check` has accepted.
// With `sealed`, the file can never change again: no write, no resize, by
// any name it is opened under, and it is readable by its owner only. An
// invalid Descriptor, with *failure (and for kCannotCopy the system's reason
// in *reason), when it cannot be made.
Descriptor MemoryFileFromRange(const std::string& name, const std::string& file, uint64_t offset,
                               uint64_t size, const BytesCheck& check, bool sealed,
                               RangeCopyFailure* failure, std::error_code* reason);

// A path under which the open file `fd` can be opened again, by this process
// and by the commands it starts (which do not inherit the descriptor):
// /proc/PID/fd/N. Empty when /proc does not show it.
std::string PathOfDescriptor(int fd);

}  // namespace platform

#endif  // PLATFORM_FILE_RANGE_H_
