#include "host/file_system.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "host/os2_error.h"
#include "platform/files.h"

namespace host {
namespace {

namespace fs = std::filesystem;

std::optional<int> BadName(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return kInvalidParameter;
  return std::nullopt;
}

// kFileNotFound when the directory that `path` names an entry of is there,
// kPathNotFound when it is not.
int NotFound(const fs::path& path) {
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  fs::path parent = fs::path(text).parent_path();
  if (parent.empty()) parent = ".";
  std::error_code error;
  return fs::is_directory(parent, error) ? kFileNotFound : kPathNotFound;
}

int CodeFor(const std::error_code& error, const fs::path& path) {
  if (error == std::errc::no_such_file_or_directory) return NotFound(path);
  return Os2ErrorFor(error);
}

// The entry itself (a link is not followed); nullopt with *code set when it
// cannot be looked at or is not there.
std::optional<fs::file_status> Look(const fs::path& path, int* code) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::not_found) {
    *code = NotFound(path);
    return std::nullopt;
  }
  if (error) {
    *code = CodeFor(error, path);
    return std::nullopt;
  }
  return status;
}

}  // namespace

int MakeDirectory(std::string_view name) {
  if (auto bad = BadName(name)) return *bad;
  const fs::path path(name);
  std::error_code error;
  if (fs::create_directory(path, error)) return kNoError;
  if (!error) return kAccessDenied;  // there already, as a directory
  // mkdir says "no such file" only for the directory the new one goes in.
  if (error == std::errc::no_such_file_or_directory) return kPathNotFound;
  return Os2ErrorFor(error);
}

int RemoveDirectory(std::string_view name) {
  if (auto bad = BadName(name)) return *bad;
  const fs::path path(name);
  int code = kNoError;
  const auto status = Look(path, &code);
  if (!status) return code;
  if (!fs::is_directory(*status)) return kPathNotFound;
  std::error_code ignored;
  if (fs::equivalent(path, fs::current_path(ignored), ignored)) return kCurrentDirectory;
  std::error_code error;
  if (fs::remove(path, error)) return kNoError;
  return error ? CodeFor(error, path) : NotFound(path);
}

int DeleteFile(std::string_view name) {
  if (auto bad = BadName(name)) return *bad;
  const fs::path path(name);
  int code = kNoError;
  const auto status = Look(path, &code);
  if (!status) return code;
  if (fs::is_directory(*status)) return kAccessDenied;
  if (!fs::is_symlink(*status) &&
      (status->permissions() & fs::perms::owner_write) == fs::perms::none) {
    return kAccessDenied;
  }
  std::error_code error;
  if (fs::remove(path, error)) return kNoError;
  return error ? CodeFor(error, path) : NotFound(path);
}

std::string EntryType(std::string_view name) {
  if (auto bad = BadName(name)) return std::to_string(*bad);
  const fs::path path(name);
  int code = kNoError;
  const auto status = Look(path, &code);
  if (!status) return std::to_string(code);
  auto kind = [](const fs::file_status& entry) -> std::string {
    if (fs::is_regular_file(entry)) return "FILE";
    if (fs::is_directory(entry)) return "DIRECTORY";
    return "OTHER";
  };
  if (!fs::is_symlink(*status)) return kind(*status);
  std::error_code error;
  const fs::file_status target = fs::status(path, error);
  if (error || !fs::exists(target)) return "LINK NONE";
  return "LINK " + kind(target);
}

int RenameNew(std::string_view from, std::string_view to) {
  if (auto bad = BadName(from)) return *bad;
  if (auto bad = BadName(to)) return *bad;
  const fs::path source(from);
  int code = kNoError;
  if (!Look(source, &code)) return code;
  const std::error_code error = platform::RenameNew(source, fs::path(to));
  // Gone the moment after it was looked at, or the new name's directory is missing.
  if (error == std::errc::no_such_file_or_directory) {
    return Look(source, &code) ? kPathNotFound : code;
  }
  return Os2ErrorFor(error);
}

int FlushToDisk(std::string_view name) {
  if (auto bad = BadName(name)) return *bad;
  const fs::path path(name);
  int code = kNoError;
  if (!Look(path, &code)) return code;
  return Os2ErrorFor(platform::FlushTree(path));
}

std::string LockState(std::string_view name) {
  if (auto bad = BadName(name)) return std::to_string(*bad);
  const fs::path path(name);
  const platform::LockProbe probe = platform::ProbeLock(path);
  if (probe.error) return std::to_string(CodeFor(probe.error, path));
  return probe.locked ? "LOCKED" : "FREE";
}

std::string HoldLock(std::string_view name) {
  if (auto bad = BadName(name)) return std::to_string(*bad);
  const fs::path path(name);
  platform::HeldLock lock = platform::HoldLock(path);
  if (lock.held_by_other) return "LOCKED";
  if (lock.error == std::errc::invalid_argument ||
      lock.error == std::errc::too_many_symbolic_link_levels) {
    return std::to_string(kAccessDenied);  // a directory, a FIFO, a link: not a lock file
  }
  if (lock.error) return std::to_string(CodeFor(lock.error, path));
  // Open to the end of the process: the lock goes with it.
  static std::vector<platform::Descriptor> held;
  held.push_back(std::move(lock.descriptor));
  return "0";
}

}  // namespace host
