#include "platform/rename_new.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/mail_file.h"

namespace platform {

namespace {

std::error_code Renamed(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::string to_folder = FolderOf(to.string());
  const std::string from_folder = FolderOf(from.string());
  SyncFolder(to_folder);
  if (from_folder != to_folder) SyncFolder(from_folder);
  return {};
}

}  // namespace

std::error_code RenameNew(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Renamed(from, to);
  }
  if (errno != EINVAL && errno != ENOSYS) return {errno, std::generic_category()};
  // EINVAL is also what renaming a directory into itself gives: rename says so again.
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return std::make_error_code(std::errc::file_exists);
  if (rename(from.c_str(), to.c_str()) == 0) return Renamed(from, to);
  return {errno, std::generic_category()};
}

}  // namespace platform
