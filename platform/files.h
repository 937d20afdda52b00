// Files as the project reads and writes them: a descriptor owned by one object,
// whole files and pieces of them, what a listing needs to know of a file, renaming
// to a name not taken, a lock held or another process's asked for, the running
// executable's own file, and flushing a tree to the disk.
#ifndef PLATFORM_FILES_H_
#define PLATFORM_FILES_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {

// A file descriptor owned by one object, closed when that object goes or is
// given another one: the one way the files of this folder hold descriptors.

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) Reset(other.release());
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held, if any, and holds `fd` instead.
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Writes all of `bytes` to `fd`, again after a short write or a signal. The
// empty code when all were written; otherwise the system's reason (ENOSPC
// when it wrote nothing and gave none, as a full disk does). *written, when
// given, counts what did get written either way.
std::error_code WriteAll(int fd, std::string_view bytes, std::size_t* written = nullptr);

// Reads `fd` to its end, appending what comes to *bytes, again after a
// signal. The empty code at the end; the system's reason when a read fails
// (what came before it stays in *bytes).
std::error_code ReadToEnd(int fd, std::string* bytes);

// Reads exactly `length` bytes at `offset` of `fd` into `out`. False when
// they cannot all be read: the file ends before, or a read fails.
bool ReadExactlyAt(int fd, std::uint64_t offset, std::size_t length, char* out);

// Flushes a folder's entries (a file created in it, one renamed) to the disk.
std::error_code SyncFolder(const std::string& path);

// The folder that holds `path` ("." for a bare name).
std::string FolderOf(const std::string& path);

// Whole files as bytes: reading one, reading pieces of one at given offsets,
// and replacing one so that a reader sees either the old or the new bytes,
// never a mix.

// Reads the whole of `path`, a regular file, into *bytes. On failure returns
// false and puts "PATH: cannot open: reason" (or "cannot read", "is a
// directory", "not a regular file") in *error. A FIFO or a device is refused
// without waiting or reading.
bool ReadWholeFile(const std::filesystem::path& path, std::string* bytes, std::string* error);

// Writes `bytes` to a new file beside `path`, flushes it to the disk, gives it
// the mode 0777 (executable) or 0666 (not) less the umask, and renames it
// over `path`. On failure `path` is as it was, the temporary file is gone, and
// *error says what failed ("PATH: cannot write: reason").
bool ReplaceFileAtomically(const std::filesystem::path& path, const std::string& bytes,
                           bool executable, std::string* error);

// A file opened for reading at any offset. A path that cannot be opened, or
// that is not a regular file, gives an object that is not open(): size 0,
// every read fails.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::filesystem::path& path);
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  bool open() const { return fd_.valid(); }
  // errno of the failed open, 0 when open.
  int open_error() const { return open_error_; }
  std::uint64_t size() const { return size_; }
  // Reads exactly `length` bytes at `offset`; false when they cannot all be read.
  bool ReadAt(std::uint64_t offset, std::size_t length, char* out) const;

 private:
  Descriptor fd_;
  int open_error_ = 0;
  std::uint64_t size_ = 0;
};

// What a directory listing needs to know of one file, from a single look at
// it: the listing runs once per file of a folder of tens of thousands.

struct FileFacts {
  bool directory = false;
  bool owner_writable = false;
  std::uint64_t size = 0;  // bytes; 0 for anything but a regular file
  // Whole seconds: a nanosecond clock would overflow after 2262.
  std::chrono::sys_seconds modified;
};

// The facts of `path`, following symbolic links; nothing when it cannot be
// looked at (gone, a dangling link, no permission to search its folder).
std::optional<FileFacts> ReadFileFacts(const std::string& path);
// The facts of the entry `path` itself, a symbolic link not followed; when
// it cannot be looked at, *error (if given) says why.
std::optional<FileFacts> ReadEntryFacts(const std::string& path, std::error_code* error = nullptr);

struct DirectoryName {
  std::string name;
  bool subdirectory = false;  // a directory itself, not a link to one
  // Neither a directory nor a link that may lead to one (a file, a FIFO ...),
  // as the listing says: a search for directories need not look at it.
  bool never_directory = false;
};

// The names in `directory` (not "." and ".."), in the order the file system
// gives them, as far as they can be read (*read_failure says why the listing
// ended early); an error only when the directory cannot be opened. Whether a
// name is a subdirectory comes from the listing itself where the file system
// says so, so that most names cost no look.
std::error_code ReadDirectoryNames(const std::string& directory, std::vector<DirectoryName>* names,
                                   std::error_code* read_failure);

// Renaming an entry to a name that must not be taken yet: the last step of a
// conversion that builds its tree under a temporary name.

// Renames `from` (a file, a directory or a link) to `to`, which must not
// exist; an existing `to` is never replaced and gives EEXIST. Where the file
// system cannot say so in the rename itself (renameat2 RENAME_NOREPLACE,
// EINVAL on some network file systems), `to` is looked at just before a plain
// rename. The empty code when done; the folders that hold `from` and `to` are
// then flushed to the disk, so that the new name outlives a crash (a flush
// that fails leaves the rename done, and is not reported).
std::error_code RenameNew(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether another process holds a lock on a file, asked without taking one:
// a Thunderbird that runs holds one on its profile's ".parentlock" file.

struct LockProbe {
  std::error_code error;  // the file could not be opened for reading
  bool locked = false;    // another process holds a record (fcntl) lock on part of it
};

// Opens `path` for reading only (without waiting on a FIFO, and never
// creating it) and asks whether any other process's record lock, POSIX or
// open-file-description, would conflict with a write lock on all of it.
LockProbe ProbeLock(const std::filesystem::path& path);

// A lock that says a file is in use by this process: an exclusive
// open-file-description record lock (fcntl), the kind ProbeLock sees, taken
// without waiting and held for as long as its descriptor stays open. When the
// process ends in any way, a crash or SIGKILL too, the kernel lets it go, so
// a file whose lock can be taken was left by a process that is gone.

struct HeldLock {
  std::error_code error;       // the file could not be opened or made, or is no plain file
  bool held_by_other = false;  // another open of it holds the lock (another process, or this one)
  Descriptor descriptor;       // open, holding the lock, when neither of the above
};

// Opens `path` for writing, making it (mode 0600) when it is not there, and
// takes the lock. A symbolic link is never followed (ELOOP), and anything but
// a plain file is refused (EINVAL). The descriptor is not inherited by the
// commands the process starts.
HeldLock HoldLock(const std::filesystem::path& path);

// The running executable's own file, as the system records it for the
// process: symbolic links and relative paths resolved, whatever name it was
// started under.

// The path of the running executable; nullopt when the system cannot tell
// (no /proc, as in a bare chroot).
std::optional<std::filesystem::path> OwnExecutablePath();

// The name under which the running executable's bytes can be opened, also
// when its path cannot be told or has been replaced since it started.
std::filesystem::path OwnExecutableFile();

// Flushing a whole tree to the disk at once: a conversion that writes many
// files under a temporary name flushes them once, after the last is written
// and before the tree is renamed into place, instead of each as it closes.

// Flushes `path` to the disk: a regular file's data, or a directory's
// entries and every regular file and directory below it (links are not
// followed, other entries passed over). All files are first started on their
// way to the disk, then each is waited for, so that the file system commits
// them together rather than one by one. The first error stops it.
std::error_code FlushTree(const std::filesystem::path& path);

}  // namespace platform

#endif  // PLATFORM_FILES_H_
