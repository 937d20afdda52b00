#include "host/os2_error.h"

#include <cerrno>

namespace host {

int Os2ErrorFor(const std::error_code& error) {
  if (!error) return kNoError;
  if (error.category() != std::generic_category() && error.category() != std::system_category()) {
    return kGeneralFailure;
  }
  switch (error.value()) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR:
      return kAccessDenied;
    case ENOMEM:
      return kNotEnoughMemory;
    case EXDEV:
      return kNotSameDevice;
    case EROFS:
      return kWriteProtect;
    case EBUSY:
    case ETXTBSY:
      return kSharingViolation;
    case EINVAL:
      return kInvalidParameter;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    case ENAMETOOLONG:
      return kFilenameExceedsRange;
    default:
      return kGeneralFailure;
  }
}

}  // namespace host
