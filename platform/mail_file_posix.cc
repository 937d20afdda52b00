#include "platform/mail_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

std::error_code Errno() { return std::error_code(errno, std::generic_category()); }

// An output file that is a FIFO, a device or a socket: not something that
// can be appended to and flushed.
class NotRegularCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "mail file"; }
  std::string message(int) const override { return "Not a regular file"; }
};

std::error_code NotRegular() {
  static const NotRegularCategory category;
  return std::error_code(1, category);
}

// A message file whose size at the end of the copy is not its size when it
// was opened.
class ChangedCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "message file"; }
  std::string message(int) const override { return "The file changed while it was read"; }
};

// A file that grew behind this process's back: its tail is not ours to cut.
class NotOursCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "mail file end"; }
  std::string message(int) const override { return "Another program wrote to the file"; }
};

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

MessageFile::Kind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return MessageFile::Kind::kRegular;
  if (S_ISDIR(mode)) return MessageFile::Kind::kDirectory;
  if (S_ISFIFO(mode)) return MessageFile::Kind::kFifo;
  if (S_ISSOCK(mode)) return MessageFile::Kind::kSocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return MessageFile::Kind::kDevice;
  return MessageFile::Kind::kOther;
}

}  // namespace

AppendFile AppendFile::Open(const std::string& path, std::error_code* error) {
  *error = {};
  AppendFile file;
  // O_NONBLOCK: a FIFO put in the file's place must not hold the run up; it
  // is refused below. O_APPEND without O_TRUNC: existing bytes stay as they are.
  constexpr int kFlags = O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  for (int attempt = 0; attempt < 3 && !file.fd_.valid(); ++attempt) {
    file.fd_.Reset(open(path.c_str(), O_RDWR | kFlags));
    file.readable_ = true;
    if (!file.fd_.valid() && errno == EACCES) {
      // A write-only file can still be appended to; its end is then unknown.
      file.fd_.Reset(open(path.c_str(), O_WRONLY | kFlags));
      file.readable_ = false;
    }
    if (!file.fd_.valid() && errno == ENOENT) {
      file.fd_.Reset(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0666));
      file.readable_ = true;
      file.created_ = file.fd_.valid();
      if (!file.fd_.valid() && errno == EEXIST) continue;  // made by someone else meanwhile
    }
    if (!file.fd_.valid()) break;
  }
  if (!file.fd_.valid()) {
    *error = Errno();
    return AppendFile();
  }
  struct stat st;
  if (fstat(file.fd_.get(), &st) != 0) {
    *error = Errno();
    return AppendFile();
  }
  if (!S_ISREG(st.st_mode)) {
    *error = NotRegular();
    return AppendFile();
  }
  file.identity_ = IdentityOf(st);
  file.names_ = static_cast<std::uint64_t>(st.st_nlink);
  file.end_ = static_cast<std::uint64_t>(st.st_size);
  file.floor_ = file.end_;
  return file;
}

std::error_code NotOursError() {
  static const NotOursCategory category;
  return std::error_code(1, category);
}

void AppendFile::Close() { fd_.Reset(); }

std::error_code AppendFile::CutBack(std::uint64_t size) {
  if (size < floor_ || size > end_) return std::make_error_code(std::errc::invalid_argument);
  struct stat st;
  if (fstat(fd_.get(), &st) != 0) return Errno();
  // Under the lock nobody else appends; without one (a file system without
  // locks) someone may have, and then the bytes at the end are not ours.
  if (static_cast<std::uint64_t>(st.st_size) != end_) return NotOursError();
  if (size == end_) return {};
  while (ftruncate(fd_.get(), static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return Errno();
  }
  end_ = size;
  return {};
}

std::uint64_t AppendFile::size() const {
  struct stat st;
  if (!fd_.valid() || fstat(fd_.get(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

std::string AppendFile::RealPath() const {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd_.get());
  char path[4096];
  const ssize_t n = readlink(link, path, sizeof path);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path) return "";
  return std::string(path, static_cast<std::size_t>(n));
}

AppendFile::LockOutcome AppendFile::Lock(std::error_code* error) {
  *error = {};
  LockOutcome outcome = LockOutcome::kLocked;
  while (flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    *error = Errno();
    if (errno == EWOULDBLOCK) return LockOutcome::kHeld;
    if (errno != ENOLCK && errno != EOPNOTSUPP) return LockOutcome::kFailed;
    *error = {};
    outcome = LockOutcome::kNoLocks;
    break;
  }
  // A record lock on the whole file as well: programs that never take flock
  // (mail readers) lock so. Held with the descriptor, released by Close.
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  while (fcntl(fd_.get(), F_OFD_SETLK, &whole) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) {
      *error = Errno();
      return LockOutcome::kHeld;
    }
    // No record locks here (ENOLCK, EOPNOTSUPP; EINVAL on kernels before
    // 3.15): flock alone keeps other runs out.
    break;
  }
  // What was there before the lock was taken is not this object's to cut.
  end_ = size();
  floor_ = end_;
  return outcome;
}

std::optional<std::string> AppendFile::ReadEnd(std::size_t count) const {
  if (!fd_.valid() || !readable_) return std::nullopt;
  const std::uint64_t end = size();
  if (count > end) count = static_cast<std::size_t>(end);
  std::string bytes(count, '\0');
  if (!ReadExactlyAt(fd_.get(), end - count, count, bytes.data())) return std::nullopt;
  return bytes;
}

std::error_code AppendFile::Write(std::string_view bytes) {
  std::size_t written = 0;
  const std::error_code error = WriteAll(fd_.get(), bytes, &written);
  unflushed_ += written;
  end_ += written;
  if (error) return error;
  if (unflushed_ >= kWritebackStep) {
    // Starts the written bytes on their way to the disk without waiting, so
    // that the fsync at the end finds little left to do.
    sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    unflushed_ = 0;
  }
  return {};
}

void AppendFile::StartWriteback() {
  if (fd_.valid()) sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  unflushed_ = 0;
}

std::error_code AppendFile::Sync() {
  if (fsync(fd_.get()) != 0) return Errno();
  return {};
}

MessageFile MessageFile::Open(const std::string& path, std::error_code* error, Kind* kind) {
  *error = {};
  *kind = Kind::kRegular;
  // O_NONBLOCK: opening a FIFO (or a device that waits for a line) returns
  // at once; O_NOCTTY: a terminal does not become this process's own.
  return Adopt(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), error, kind);
}

MessageFile MessageFile::OpenBelow(const std::string& base, const std::string& path,
                                   std::error_code* error, Kind* kind, std::string* link) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const FolderBelow below = FolderBelow::Open(base, folder, error, link);
  *kind = Kind::kRegular;
  if (!below.is_open()) return MessageFile();
  return below.OpenFile(path.substr(slash + 1), error, kind, link);
}

namespace {

// Tells why `part` of `folder` could not be opened: a link (told by reading
// it, with readlinkat, as old as the launcher's glibc) or the system's reason.
void Unopened(int folder, const std::string& part, const std::string& so_far,
              std::error_code failed, std::error_code* error, std::string* link) {
  char target;
  if (readlinkat(folder, part.c_str(), &target, 1) >= 0) {
    *link = so_far;
  } else {
    *error = failed;
  }
}

}  // namespace

FolderBelow FolderBelow::Open(const std::string& base, const std::string& folder,
                              std::error_code* error, std::string* link) {
  *error = {};
  link->clear();
  FolderBelow below;
  below.folder_ = folder;
  below.fd_.Reset(open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!below.fd_.valid()) {
    *error = Errno();
    return FolderBelow();
  }
  std::size_t start = 0;
  while (start <= folder.size() && !folder.empty()) {
    std::size_t slash = folder.find('/', start);
    if (slash == std::string::npos) slash = folder.size();
    const std::string part = folder.substr(start, slash - start);
    const std::string so_far = folder.substr(0, slash);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {  // a way out of `base`, as a link is
      *link = so_far;
      return FolderBelow();
    }
    // A handle that only names the folder (O_PATH: no read right needed).
    const int fd =
        openat(below.fd_.get(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      Unopened(below.fd_.get(), part, so_far, Errno(), error, link);
      return FolderBelow();
    }
    below.fd_.Reset(fd);
  }
  return below;
}

MessageFile FolderBelow::OpenFile(const std::string& name, std::error_code* error,
                                  MessageFile::Kind* kind, std::string* link) const {
  *error = {};
  *kind = MessageFile::Kind::kRegular;
  link->clear();
  const std::string shown = folder_.empty() ? name : folder_ + "/" + name;
  if (name == "..") {
    *link = shown;
    return MessageFile();
  }
  const int fd =
      openat(fd_.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    Unopened(fd_.get(), name, shown, Errno(), error, link);
    return MessageFile();
  }
  return MessageFile::Adopt(fd, error, kind);
}

MessageFile MessageFile::Adopt(int fd, std::error_code* error, Kind* kind) {
  MessageFile file;
  file.fd_.Reset(fd);
  if (!file.fd_.valid()) {
    *error = Errno();
    return MessageFile();
  }
  struct stat st;
  if (fstat(file.fd_.get(), &st) != 0) {
    *error = Errno();
    return MessageFile();
  }
  if (!S_ISREG(st.st_mode)) {
    *kind = KindOf(st.st_mode);
    return MessageFile();
  }
  file.identity_ = IdentityOf(st);
  file.size_ = static_cast<std::uint64_t>(st.st_size);
  return file;
}

void MessageFile::Close() { fd_.Reset(); }

long MessageFile::Changed(std::error_code* error) {
  *error = ChangedWhileReadError();
  changed_ = true;
  return -1;
}

long MessageFile::AtTheEnd(std::error_code* error) {
  // Cut short (read() found the end early), grown, or grown and cut again.
  struct stat st;
  if (read_ != size_ || fstat(fd_.get(), &st) != 0 ||
      static_cast<std::uint64_t>(st.st_size) != size_) {
    return Changed(error);
  }
  return 0;
}

std::error_code ChangedWhileReadError() {
  static const ChangedCategory category;
  return std::error_code(1, category);
}

long MessageFile::Read(char* buffer, std::size_t size, std::error_code* error) {
  if (end_seen_) return 0;
  // Having read as many bytes as the file had when it was opened, with no
  // room left in that read to see more, the end needs a look of its own.
  // (Files of /proc say 0 and are read to the end.)
  if (size_ > 0 && read_ >= size_) return AtTheEnd(error);
  while (true) {
    const ssize_t n = read(fd_.get(), buffer, size);
    if (n == 0 && size_ > 0) return AtTheEnd(error);
    if (n >= 0) {
      read_ += static_cast<std::uint64_t>(n);
      if (size_ > 0) {
        if (read_ > size_) return Changed(error);  // grown since it was opened
        // A read that stops at the size with room to spare has met the end
        // of a file of that size: no stat needed to tell it unchanged.
        if (read_ == size_ && static_cast<std::size_t>(n) < size) end_seen_ = true;
      }
      return static_cast<long>(n);
    }
    if (errno == EINTR) continue;
    *error = Errno();
    return -1;
  }
}

}  // namespace platform
