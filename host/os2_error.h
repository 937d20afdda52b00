// The OS/2 error numbers that REXXUTIL functions return, and the one mapping
// from the system's error codes to them.
#ifndef HOST_OS2_ERROR_H_
#define HOST_OS2_ERROR_H_

#include <system_error>

namespace host {

inline constexpr int kNoError = 0;
inline constexpr int kFileNotFound = 2;  // the last part of the name is not there
inline constexpr int kPathNotFound = 3;  // a directory on the way is not there
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;  // also: name taken, directory not empty
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kCurrentDirectory = 16;  // the process's current directory
inline constexpr int kNotSameDevice = 17;
inline constexpr int kWriteProtect = 19;      // a read-only file system
inline constexpr int kDataError = 23;         // damaged data: a checksum that does not hold
inline constexpr int kGeneralFailure = 31;    // anything without a number of its own
inline constexpr int kSharingViolation = 32;  // in use by the system
inline constexpr int kInvalidParameter = 87;  // an empty name, a name holding NUL
inline constexpr int kDiskFull = 112;
inline constexpr int kFilenameExceedsRange = 206;  // a name or a path too long

// The OS/2 number for `error` (kNoError when it holds none). "No such file or
// directory" gives kFileNotFound: only the caller can tell whether it was the
// last part of the name or a directory on the way (kPathNotFound).
int Os2ErrorFor(const std::error_code& error);

}  // namespace host

#endif  // HOST_OS2_ERROR_H_
