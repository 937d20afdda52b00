// Renaming an entry to a name that must not be taken yet: the last step of a
// conversion that builds its tree under a temporary name.
#ifndef PLATFORM_RENAME_NEW_H_
#define PLATFORM_RENAME_NEW_H_

#include <filesystem>
#include <system_error>

namespace platform {

// Renames `from` (a file, a directory or a link) to `to`, which must not
// exist; an existing `to` is never replaced and gives EEXIST. Where the file
// system cannot say so in the rename itself (renameat2 RENAME_NOREPLACE,
// EINVAL on some network file systems), `to` is looked at just before a plain
// rename. The empty code when done; the folders that hold `from` and `to` are
// then flushed to the disk, so that the new name outlives a crash (a flush
// that fails leaves the rename done, and is not reported).
std::error_code RenameNew(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform

#endif  // PLATFORM_RENAME_NEW_H_
