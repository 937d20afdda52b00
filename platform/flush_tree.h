// Flushing a whole tree to the disk at once: a conversion that writes many
// files under a temporary name flushes them once, after the last is written
// and before the tree is renamed into place, instead of each as it closes.
#ifndef PLATFORM_FLUSH_TREE_H_
#define PLATFORM_FLUSH_TREE_H_

#include <filesystem>
#include <system_error>

namespace platform {

// Flushes `path` to the disk: a regular file's data, or a directory's
// entries and every regular file and directory below it (links are not
// followed, other entries passed over). All files are first started on their
// way to the disk, then each is waited for, so that the file system commits
// them together rather than one by one. The first error stops it.
std::error_code FlushTree(const std::filesystem::path& path);

}  // namespace platform

#endif  // PLATFORM_FLUSH_TREE_H_
