// The files a mail store works with, as Linux gives them: an output file
// that is only ever appended to, and a message file that is read once from
// start to end. Every failure comes back as the system's error code; nothing
// is thrown and no call blocks on a file that is not a regular one.
#ifndef PLATFORM_MAIL_FILE_H_
#define PLATFORM_MAIL_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/files.h"

namespace platform {

// Which file on which device: two names with the same identity are one file
// (a hard or symbolic link).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// An output file opened for appending only: it is created when missing, every
// write goes to its end, and it is never truncated except by CutBack, which
// takes back only bytes this object wrote.
class AppendFile {
 public:
  // Opens `path`. Fails for anything but a regular file (EISDIR for a
  // directory, EINVAL otherwise) and when it cannot be written to.
  static AppendFile Open(const std::string& path, std::error_code* error);

  bool is_open() const { return fd_.valid(); }
  // True when Open made the file.
  bool created() const { return created_; }
  FileIdentity identity() const { return identity_; }
  // How many names the file has (more than one: a hard link).
  std::uint64_t name_count() const { return names_; }
  // The file's own path, whatever links led to it ("" when the system
  // cannot say).
  std::string RealPath() const;
  std::uint64_t size() const;

  enum class LockOutcome {
    kLocked,   // this process alone writes to it until it is closed
    kHeld,     // another process holds a lock (flock, or a record lock with fcntl)
    kNoLocks,  // the file system has no locks (ENOLCK, EOPNOTSUPP)
    kFailed,   // another error
  };
  // Takes the exclusive locks without waiting: flock, which other runs
  // take, and a record lock on the whole file (fcntl, open file
  // description), which mail readers take.
  LockOutcome Lock(std::error_code* error);

  // Up to `count` bytes from the file's end; nullopt when the file cannot be
  // read (opened write-only).
  std::optional<std::string> ReadEnd(std::size_t count) const;

  // Writes all of `bytes` or says why not; a short write is an error
  // (ENOSPC when the system gave no reason). Every few MiB it starts the
  // written bytes on their way to the disk, without waiting.
  std::error_code Write(std::string_view bytes);
  // Where the file ends after this object's writes: its size when opened
  // plus every byte written since (less what CutBack took back).
  std::uint64_t end() const { return end_; }
  // Cuts the file back to `size` bytes, which must lie between the size it
  // had when opened (or when last cut) and end(): only bytes this object
  // wrote go. Refused, with nothing cut, when the file no longer ends at
  // end() (another program wrote to it: the kNotOurs error) or when the
  // system cannot cut it (an append-only file: EPERM).
  std::error_code CutBack(std::uint64_t size);
  // The size CutBack may not go below.
  std::uint64_t floor() const { return floor_; }
  // Lets CutBack go below the size the file had when opened, down to
  // `size`: for a caller that knows those bytes are its own from an earlier
  // run (a recorded length). REQUIRES: nothing written yet by this object.
  void LowerFloor(std::uint64_t size) { floor_ = size < floor_ ? size : floor_; }
  // Flushes the file's data to the disk.
  std::error_code Sync();
  // Starts writing what is not yet on the disk, without waiting: for a file
  // closed now and flushed later with others.
  void StartWriteback();
  void Close();

 private:
  // Written bytes are handed to the disk in steps of this size as the file
  // grows, not all at the final Sync.
  static constexpr std::uint64_t kWritebackStep = 4 << 20;

  Descriptor fd_;
  bool readable_ = false;
  bool created_ = false;
  FileIdentity identity_;
  std::uint64_t names_ = 1;
  std::uint64_t unflushed_ = 0;  // written since the last writeback step
  std::uint64_t end_ = 0;        // size when opened plus what was written
  std::uint64_t floor_ = 0;      // CutBack goes no lower
};

// The error CutBack gives when the file has bytes after end() that this
// object did not write.
std::error_code NotOursError();

// A message file opened for reading without waiting: anything that turns
// out not to be a regular file (a FIFO, a device, a directory) is refused.
class MessageFile {
 public:
  enum class Kind { kRegular, kDirectory, kFifo, kSocket, kDevice, kOther };

  // Opens `path` for reading. On failure *error holds the system's reason,
  // or *kind says what else the name leads to (then *error is empty).
  static MessageFile Open(const std::string& path, std::error_code* error, Kind* kind);
  // Opens `path` below the directory `base` as Open does, every part of it
  // resolved from a handle on `base` without following a link (`base`
  // itself may be one): a folder swapped for a link to another directory
  // meanwhile is not entered. When a part is a link (or ".."), *link holds
  // the path up to it, as `path` gives it, and neither *error nor *kind says
  // anything else. (FolderBelow does the same for many files of one folder.)
  static MessageFile OpenBelow(const std::string& base, const std::string& path,
                               std::error_code* error, Kind* kind, std::string* link);

  bool is_open() const { return fd_.valid(); }
  FileIdentity identity() const { return identity_; }

  // Reads up to `size` bytes: the count (0 at the end, once the size the
  // file had when opened has been read), or -1 with *error set (EIO and the
  // like; ChangedWhileReadError() when the file turns out shorter or longer
  // than it was when opened: someone writes to it). An interrupted read is
  // retried. A file that was empty when opened is read to its end as it
  // comes (files of /proc say they are empty). A file that fits in `size`
  // bytes takes one read() and no more system calls: that read stopping
  // short at the size shows the end.
  long Read(char* buffer, std::size_t size, std::error_code* error);
  // True once Read found the file changed.
  bool changed() const { return changed_; }
  // True once a read has shown the file's end: the next Read gives 0 without
  // a system call.
  bool end_seen() const { return end_seen_; }
  void Close();

 private:
  long AtTheEnd(std::error_code* error);
  long Changed(std::error_code* error);
  friend class FolderBelow;
  // Takes an open descriptor as a message file: a regular one only.
  static MessageFile Adopt(int fd, std::error_code* error, Kind* kind);

  Descriptor fd_;
  FileIdentity identity_;
  std::uint64_t size_ = 0;
  std::uint64_t read_ = 0;
  bool end_seen_ = false;  // a read stopped short at the size: that is the end
  bool changed_ = false;
};

// A folder below a directory `base`, reached as MessageFile::OpenBelow
// reaches one and kept open, so that each message file of it is opened with
// one call. Once open it is the folder read from, wherever it is moved: a
// link put in its place later is never entered.
class FolderBelow {
 public:
  FolderBelow() = default;
  // Opens `folder` ("" for `base` itself), a path relative to `base`. When a
  // part is a link (or ".."), *link holds the path up to it, as `folder`
  // gives it, and *error says nothing.
  static FolderBelow Open(const std::string& base, const std::string& folder,
                          std::error_code* error, std::string* link);

  bool is_open() const { return fd_.valid(); }
  // Opens the file `name` of the folder as MessageFile::Open does, not
  // through a link: when it is one (or ".."), *link holds the folder's path
  // and `name`, as OpenBelow gives it.
  MessageFile OpenFile(const std::string& name, std::error_code* error, MessageFile::Kind* kind,
                       std::string* link) const;

 private:
  Descriptor fd_;
  std::string folder_;  // as Open was given it
};

// What MessageFile::Read gives for a file that changed while it was read.
std::error_code ChangedWhileReadError();

}  // namespace platform

#endif  // PLATFORM_MAIL_FILE_H_
