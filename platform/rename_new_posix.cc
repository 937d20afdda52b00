#include "platform/rename_new.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

namespace platform {

std::error_code RenameNew(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return {errno, std::generic_category()};
  // EINVAL is also what renaming a directory into itself gives: rename says so again.
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return std::make_error_code(std::errc::file_exists);
  if (rename(from.c_str(), to.c_str()) == 0) return {};
  return {errno, std::generic_category()};
}

}  // namespace platform
