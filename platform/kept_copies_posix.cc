#include "platform/kept_copies.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/file_range.h"
#include "platform/files.h"
#include "platform/text.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Owned by `user`, and no one else may change what it holds.
bool OursAlone(const struct stat& info, uid_t user) {
  return info.st_uid == user && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

enum class Look { kOurs, kMissing, kForeign };

// Opens the folder `name` in `dir` when it is a real folder of `user`'s.
Look OpenOwnFolder(int dir, const std::string& name, uid_t user, Descriptor* folder,
                   std::string* reason) {
  Descriptor fd(openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!fd.valid()) {
    if (errno == ENOENT) return Look::kMissing;
    *reason = name + ": " + LastErrorText();
    return Look::kForeign;
  }
  if (fstat(fd.get(), &info) != 0 || !OursAlone(info, user)) {
    *reason = name + ": not a folder of this user's alone";
    return Look::kForeign;
  }
  *folder = std::move(fd);
  return Look::kOurs;
}

// The file as it was written: a plain file of `user`'s that nobody may
// write, of its size, with its stamp as its time of last write. Looked at
// without following a link and without opening it (one system call, where
// opening it took three), in the folder already checked.
bool Intact(int folder, const KeptFile& file, uid_t user) {
  struct stat info {};
  return fstatat(folder, file.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(info.st_mode) && info.st_uid == user &&
         (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 &&
         static_cast<uint64_t>(info.st_size) == file.size && info.st_mtim.tv_sec == file.stamp &&
         info.st_mtim.tv_nsec == 0;
}

bool AllIntact(int folder, std::span<const KeptFile> files, uid_t user) {
  for (const KeptFile& file : files) {
    if (!Intact(folder, file, user)) return false;
  }
  return true;
}

// Makes `path` as a folder of mode 0700 when it is missing.
bool EnsureFolder(const fs::path& path) {
  return mkdir(path.c_str(), S_IRWXU) == 0 || errno == EEXIST;
}

// Writes one file of the set into `folder`; false with *reason, or with
// *refused when the check did not accept its bytes.
bool WriteFile(int folder, int source, const KeptFile& file,
               const std::function<bool(std::string_view)>& check, bool* refused,
               std::string* reason) {
  Descriptor fd(openat(folder, file.name.c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IXUSR));
  if (!fd.valid() || !CopyFileRange(source, fd.get(), file.offset, file.size) ||
      fsync(fd.get()) != 0) {
    *reason = file.name + ": cannot write it: " + LastErrorText();
    return false;
  }
  if (!CheckFileBytes(fd.get(), file.size, check)) {
    *refused = true;
    return false;
  }
  const struct timespec times[2] = {{0, UTIME_NOW}, {file.stamp, 0}};
  if (futimens(fd.get(), times) != 0) {
    *reason = file.name + ": cannot stamp it: " + LastErrorText();
    return false;
  }
  return true;
}

// Makes the set under a temporary name and renames it into place; true also
// when another process put its own set there first.
bool MakeSet(const fs::path& base, int base_fd, const std::string& set_name,
             const std::string& source, std::span<const KeptFile> files,
             const std::function<bool(size_t, std::string_view)>& check, KeptSet* result) {
  std::string temporary = (base / ".new-XXXXXX").string();
  if (mkdtemp(temporary.data()) == nullptr) {
    result->reason = base.string() + ": cannot make a folder in it: " + LastErrorText();
    return false;
  }
  const auto discard = [&] {
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
  };
  const Descriptor folder(open(temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const Descriptor from(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!folder.valid() || !from.valid()) {
    result->reason = temporary + ": " + LastErrorText();
    discard();
    return false;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    bool refused = false;
    const auto check_this = [&](std::string_view bytes) { return check(i, bytes); };
    if (!WriteFile(folder.get(), from.get(), files[i], check_this, &refused, &result->reason)) {
      if (refused) {
        result->state = KeptSetState::kRefused;
        result->refused_file = i;
      }
      discard();
      return false;
    }
  }
  if (fsync(folder.get()) != 0 ||
      renameat(AT_FDCWD, temporary.c_str(), base_fd, set_name.c_str()) != 0) {
    const bool taken = errno == EEXIST || errno == ENOTEMPTY;
    if (!taken) result->reason = set_name + ": cannot put it in place: " + LastErrorText();
    discard();
    return taken;
  }
  fsync(base_fd);  // the new name outlives a crash; a lost one is only made again
  result->made = true;
  return true;
}

}  // namespace

std::optional<fs::path> UserCacheFolder() {
  if (getauxval(AT_SECURE) != 0) return std::nullopt;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') {
    return fs::path(cache) / "plover";
  }
  std::string home;
  if (const char* value = std::getenv("HOME"); value && value[0] == '/') {
    home = value;
  } else if (const struct passwd* account = getpwuid(geteuid());
             account && account->pw_dir && account->pw_dir[0] == '/') {
    home = account->pw_dir;
  } else {
    return std::nullopt;
  }
  return fs::path(home) / ".cache" / "plover";
}

KeptSet OpenKeptSet(const fs::path& base, const std::string& set_name, const std::string& source,
                    std::span<const KeptFile> files,
                    const std::function<bool(size_t, std::string_view)>& check) {
  KeptSet result;
  const uid_t user = geteuid();
  Descriptor base_fd;
  Look base_look = OpenOwnFolder(AT_FDCWD, base.string(), user, &base_fd, &result.reason);
  if (base_look == Look::kMissing) {
    // The cache folder and its parent are made, never the home above them.
    if (!EnsureFolder(base.parent_path()) || !EnsureFolder(base)) {
      result.reason = base.string() + ": cannot make it: " + LastErrorText();
      return result;
    }
    base_look = OpenOwnFolder(AT_FDCWD, base.string(), user, &base_fd, &result.reason);
  }
  if (base_look != Look::kOurs) {
    if (base_look == Look::kMissing) result.reason = base.string() + ": gone after it was made";
    return result;
  }
  Descriptor folder;
  // Two rounds at most: the set as found (or made), then made again.
  for (int round = 0; round < 2 && !folder.valid(); ++round) {
    switch (OpenOwnFolder(base_fd.get(), set_name, user, &folder, &result.reason)) {
      case Look::kForeign:
        return result;
      case Look::kOurs:
        if (AllIntact(folder.get(), files, user)) break;
        folder.Reset();
        if (round > 0) {
          result.reason = set_name + ": changed while it was put in place";
          return result;
        }
        {
          std::error_code failed;
          fs::remove_all(base / set_name, failed);
          if (failed) {
            result.reason = set_name + ": cannot remove a damaged copy: " + ErrorText(failed);
            return result;
          }
        }
        [[fallthrough]];
      case Look::kMissing:
        if (round > 0) {
          result.reason = set_name + ": gone while it was put in place";
          return result;
        }
        if (!MakeSet(base, base_fd.get(), set_name, source, files, check, &result)) {
          return result;
        }
        break;
    }
  }
  if (!folder.valid()) {
    result.reason = set_name + ": not usable";
    return result;
  }
  // Not tried here: the loader's own open is the first walk through
  // /proc/self/fd in the process, which costs a start some 0.01 ms more
  // each time.
  result.path = "/proc/self/fd/" + std::to_string(folder.get());
  result.plain_path = (base / set_name).string();
  // The path names the folder through its descriptor: it stays open.
  folder.release();
  result.state = KeptSetState::kReady;
  return result;
}

}  // namespace platform
