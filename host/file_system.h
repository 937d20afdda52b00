// Making and removing directories and deleting files as REXXUTIL's SysMkDir,
// SysRmDir and SysFileDelete do, with OS/2's rules and error numbers
// (os2_error.h) on a Linux file system.
#ifndef HOST_FILE_SYSTEM_H_
#define HOST_FILE_SYSTEM_H_

#include <string>
#include <string_view>

namespace host {

// Each takes a name as a REXX program gives it (relative to the current
// directory, or absolute) and returns kNoError or the OS/2 number of the
// failure. An empty name, or one holding a NUL character, is
// kInvalidParameter; a name not there is kFileNotFound, or kPathNotFound when
// the directory it would be in is not there either.

// Creates one directory (not its parents). A name already taken, by a
// directory or anything else, is kAccessDenied.
int MakeDirectory(std::string_view name);

// Removes an empty directory. Not a directory (a file, or a link to a
// directory): kPathNotFound. Not empty: kAccessDenied. The current directory
// of the process: kCurrentDirectory, as on OS/2 (Linux would remove it).
int RemoveDirectory(std::string_view name);

// Deletes a file, or a symbolic link itself (not what it points to). A
// directory is kAccessDenied, and so is a read-only file (one its owner may
// not write), which OS/2 does not delete either.
int DeleteFile(std::string_view name);

// The project's own additions, which OS/2 did not have: what a tree walk and
// a conversion that is put in place at its end need to ask. Each answers with
// words, or with the OS/2 number of the failure when it cannot answer.

// What the entry `name` itself is, a link not followed: "FILE", "DIRECTORY",
// "OTHER" (a FIFO, socket or device), or "LINK" and what the link leads to:
// "LINK FILE", "LINK DIRECTORY", "LINK OTHER", "LINK NONE" (nowhere, or a
// loop). Not there: kFileNotFound or kPathNotFound, as a number.
std::string EntryType(std::string_view name);

// Renames `from` (a file, a directory or a link itself) to `to`, which must
// not be taken: an existing `to`, of any kind, is never replaced and gives
// kAccessDenied, as OS/2's move does. `from` not there: kFileNotFound or
// kPathNotFound; the directory `to` goes in not there: kPathNotFound; another
// file system: kNotSameDevice.
int RenameNew(std::string_view from, std::string_view to);

// Flushes `name` to the disk: a file's data, or a directory's entries and
// every file and directory below it, links not followed. For a program that
// builds a tree under a temporary name and flushes it once before renaming it
// into place. kNoError, or the number of the first failure.
int FlushToDisk(std::string_view name);

// "LOCKED" when another process holds a record lock (fcntl) on the file, as a
// running Thunderbird does on its profile's ".parentlock", "FREE" when none
// does; the file must be readable (kAccessDenied) and there.
std::string LockState(std::string_view name);

// Takes the lock LockState sees on the file `name`, making the file when it
// is not there, and holds it until the process ends, however it ends (a
// crash or SIGKILL too): for a program that marks what it is building, so
// that a later run can tell what a run that is gone left behind. "0" when
// taken, "LOCKED" when another process (or another taking by this one)
// holds it, or the OS/2 number of the failure; a link is never followed and
// anything but a plain file is refused (kAccessDenied).
std::string HoldLock(std::string_view name);

}  // namespace host

#endif  // HOST_FILE_SYSTEM_H_
