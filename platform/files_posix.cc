#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "platform/threads.h"

namespace platform {

namespace {

std::error_code Errno() { return {errno, std::generic_category()}; }

std::string Describe(const std::filesystem::path& path, const char* what) {
  return path.string() + ": " + what + ": " + LastErrorText();
}

}  // namespace

void Descriptor::Reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) close(fd_);
  fd_ = fd;
}

std::error_code WriteAll(int fd, std::string_view bytes, std::size_t* written) {
  std::size_t done = 0;
  std::error_code error;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Errno();
      break;
    }
    if (n == 0) {
      error = std::make_error_code(std::errc::no_space_on_device);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (written != nullptr) *written = done;
  return error;
}

std::error_code ReadToEnd(int fd, std::string* bytes) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Errno();
    if (n == 0) return {};
    bytes->append(buffer, static_cast<std::size_t>(n));
  }
}

bool ReadExactlyAt(int fd, std::uint64_t offset, std::size_t length, char* out) {
  while (length > 0) {
    const ssize_t n = pread(fd, out, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

std::error_code SyncFolder(const std::string& path) {
  const Descriptor fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return Errno();
  // Some file systems cannot flush a folder; that is no failure.
  if (fsync(fd.get()) != 0 && errno != EINVAL) return Errno();
  return {};
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool ReadWholeFile(const std::filesystem::path& path, std::string* bytes, std::string* error) {
  // Not blocking, so that a FIFO without a writer is refused instead of waited for.
  const Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    *error = Describe(path, "cannot open");
    return false;
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = path.string() + (S_ISDIR(info.st_mode) ? ": is a directory" : ": not a regular file");
    return false;
  }
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  bytes->clear();
  if (const std::error_code failed = ReadToEnd(fd.get(), bytes)) {
    errno = failed.value();
    *error = Describe(path, "cannot read");
    return false;
  }
  return true;
}

bool ReplaceFileAtomically(const std::filesystem::path& path, const std::string& bytes,
                           bool executable, std::string* error) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::string temp = (folder / ('.' + path.filename().string()).append(".XXXXXX")).string();
  Descriptor fd(mkstemp(temp.data()));
  if (!fd.valid()) {
    *error = Describe(folder, "cannot create a file in");
    return false;
  }
  auto fail = [&](const char* what) {
    *error = Describe(path, what);
    fd.Reset();
    unlink(temp.c_str());
    return false;
  };
  if (const std::error_code failed = WriteAll(fd.get(), bytes)) {
    errno = failed.value();
    return fail("cannot write");
  }
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd.get(), (executable ? 0777 : 0666) & ~mask) != 0) {
    return fail("cannot set the mode of");
  }
  if (fsync(fd.get()) != 0) return fail("cannot write");
  // The close of a written file is where some file systems report a failed write.
  if (close(fd.release()) != 0) {
    *error = Describe(path, "cannot write");
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    *error = Describe(path, "cannot replace");
    unlink(temp.c_str());
    return false;
  }
  return true;
}

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (!fd_.valid()) {
    open_error_ = errno;
    return;
  }
  struct stat info {};
  if (fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    open_error_ = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    fd_.Reset();
    return;
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
}

bool ReadOnlyFile::ReadAt(std::uint64_t offset, std::size_t length, char* out) const {
  if (!fd_.valid() || offset > size_ || length > size_ - offset) return false;
  return ReadExactlyAt(fd_.get(), offset, length, out);
}

namespace {

FileFacts FactsOf(const struct stat& st) {
  FileFacts facts;
  facts.directory = S_ISDIR(st.st_mode);
  facts.owner_writable = (st.st_mode & S_IWUSR) != 0;
  if (S_ISREG(st.st_mode)) facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.modified = std::chrono::sys_seconds(std::chrono::seconds(st.st_mtim.tv_sec));
  return facts;
}

}  // namespace

std::optional<FileFacts> ReadFileFacts(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FactsOf(st);
}

std::optional<FileFacts> ReadEntryFacts(const std::string& path, std::error_code* error) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (error != nullptr) *error = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  return FactsOf(st);
}

namespace {

struct DirectoryCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

std::error_code ReadDirectoryNames(const std::string& directory, std::vector<DirectoryName>* names,
                                   std::error_code* read_failure) {
  const std::unique_ptr<DIR, DirectoryCloser> dir(opendir(directory.c_str()));
  if (!dir) return {errno, std::generic_category()};
  while (true) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) *read_failure = std::error_code(errno, std::generic_category());
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    bool subdirectory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      // Some file systems do not say; then the entry is looked at.
      // (lstat by path: the launcher binds no fstatat, newer than its glibc baseline.)
      const std::string path = directory + '/' + name;
      struct stat st;
      subdirectory = lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    const bool never_directory =
        entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN;
    names->push_back({name, subdirectory, never_directory});
  }
  return {};
}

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

namespace {

// A write lock on all of a file, from its start to its end however long it grows.
struct flock WholeFileWriteLock() {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

}  // namespace

LockProbe ProbeLock(const std::filesystem::path& path) {
  LockProbe probe;
  const Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    probe.error = Errno();
    return probe;
  }
  struct flock query = WholeFileWriteLock();
  if (fcntl(fd.get(), F_GETLK, &query) != 0) {
    probe.error = Errno();
  } else {
    probe.locked = query.l_type != F_UNLCK;
  }
  return probe;
}

HeldLock HoldLock(const std::filesystem::path& path) {
  HeldLock result;
  Descriptor fd(
      open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    result.error = Errno();
    return result;
  }
  struct stat facts;
  if (fstat(fd.get(), &facts) != 0) {
    result.error = Errno();
    return result;
  }
  if (!S_ISREG(facts.st_mode)) {
    result.error = std::make_error_code(std::errc::invalid_argument);
    return result;
  }
  struct flock lock = WholeFileWriteLock();
  if (fcntl(fd.get(), F_OFD_SETLK, &lock) != 0) {
    if (errno == EAGAIN || errno == EACCES) {
      result.held_by_other = true;
    } else {
      result.error = Errno();
    }
    return result;
  }
  result.descriptor = std::move(fd);
  return result;
}

namespace {

constexpr const char kSelfLink[] = "/proc/self/exe";

}  // namespace

std::optional<std::filesystem::path> OwnExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink(kSelfLink, buffer, sizeof buffer - 1);
  if (n <= 0) return std::nullopt;
  return std::filesystem::path(std::string(buffer, static_cast<size_t>(n)));
}

std::filesystem::path OwnExecutableFile() { return kSelfLink; }

namespace {

// The fsyncs of a tree, from several threads at once: on ext4 each fsync
// ends with a flush of the disk's cache, and flushes that wait together are
// done as one, where one after another they cost a few milliseconds each.
// Each thread opens, flushes and closes one path after another, so that a
// tree of any size is flushed in one round and holds a few descriptors.
constexpr unsigned kFlushThreads = 16;

std::error_code FlushAll(const std::vector<std::filesystem::path>& paths) {
  std::atomic<std::size_t> next{0};
  std::mutex failure_lock;
  std::error_code failure;
  auto fail = [&](std::error_code error) {
    const std::lock_guard<std::mutex> hold(failure_lock);
    if (!failure) failure = error;
  };
  auto flush_some = [&] {
    for (std::size_t i = next++; i < paths.size(); i = next++) {
      Descriptor fd(open(paths[i].c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (!fd.valid()) {
        fail(Errno());
        continue;
      }
      // Some file systems cannot flush a directory; that is no failure.
      if (fsync(fd.get()) != 0 && errno != EINVAL) fail(Errno());
    }
  };
  std::vector<std::thread> helpers;
  {
    // The helpers take no interrupt signal: it stays for the interpreter's thread.
    const InterruptsOnThisThread held(InterruptsOnThisThread::Choice::kHeldBack);
    const std::size_t count = std::min<std::size_t>(kFlushThreads, paths.size());
    for (std::size_t i = 1; i < count; ++i) {
      try {
        helpers.emplace_back(flush_some);
      } catch (const std::system_error&) {
        break;  // no more threads: the ones there (and this one) do the rest
      }
    }
  }
  flush_some();
  for (std::thread& helper : helpers) helper.join();
  return failure;
}

}  // namespace

std::error_code FlushTree(const std::filesystem::path& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return Errno();
  // Files first, then the directories that name them, deepest last found.
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> directories;
  if (S_ISREG(st.st_mode)) files.push_back(path);
  if (S_ISDIR(st.st_mode)) {
    directories.push_back(path);
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(path, error);
    if (error) return error;
    for (; it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (error) return error;
      const std::filesystem::file_status status = it->symlink_status(error);
      if (error) return error;
      if (std::filesystem::is_regular_file(status)) files.push_back(it->path());
      if (std::filesystem::is_directory(status)) directories.push_back(it->path());
    }
    if (error) return error;
  }
  files.insert(files.end(), directories.begin(), directories.end());
  return FlushAll(files);
}

}  // namespace platform
