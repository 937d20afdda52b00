// Copies of byte ranges of the executable (the libraries a self-contained
// executable carries) kept as files for later runs of the same user, so that
// each start maps them as the loader maps any installed library instead of
// copying them into memory again.
#ifndef PLATFORM_KEPT_COPIES_H_
#define PLATFORM_KEPT_COPIES_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Where this user's kept copies go: $XDG_CACHE_HOME/plover when that is an
// absolute path, else $HOME/.cache/plover, else .cache/plover in the home
// folder of the user's account. nullopt when no home is known, and in
// secure-execution mode (a set-user-id program and the like), whose
// environment belongs to another user.
std::optional<std::filesystem::path> UserCacheFolder();

// One file of a set: the `size` bytes at `offset` of the source file.
struct KeptFile {
  std::string name;  // its name in the set's folder
  uint64_t offset = 0;
  uint64_t size = 0;
  // Given to the file as its time of last write (in seconds) when it is
  // written: any later write changes that time, so a start that finds the
  // stamp knows the bytes are the ones checked when they were written.
  uint32_t stamp = 0;
};

enum class KeptSetState {
  kReady,     // `path` names the folder, every file in it checked
  kUnusable,  // no place for it, or something not ours in the way (left as it is)
  kRefused,   // the bytes copied from the source did not pass the check
};

struct KeptSet {
  KeptSetState state = KeptSetState::kUnusable;
  // The checked folder, as the loader should be given it: through the
  // folder's own descriptor (/proc/self/fd/N, kept open for the life of the
  // process) so that no name on the way can be swapped after the check.
  std::string path;
  // Its plain path, for where `path` does not open (no /proc).
  std::string plain_path;
  std::string reason;       // why not kReady
  size_t refused_file = 0;  // for kRefused: the index of the file in `files`
  bool made = false;        // written by this call
};

// The folder `base`/`set_name` holding `files` copied from `source`. Before
// every use the folders `base` and `set_name` must be real folders (no
// links) owned by this user that nobody else may write, and each file a
// plain file of this user that nobody may write, of its size and stamp. A
// missing set is made under an exclusive temporary name in `base` (made when
// missing, with its parent, mode 0700), each file is checked by `check(i,
// bytes)` against the bytes as written, flushed to the disk, and the folder
// is renamed into place; a set of ours that fails a check is removed and made
// again. A folder of another user, a link or one others may write is never
// touched: the set is kUnusable. So is one that cannot be made (a read-only
// or full file system, no home).
KeptSet OpenKeptSet(const std::filesystem::path& base, const std::string& set_name,
                    const std::string& source, std::span<const KeptFile> files,
                    const std::function<bool(size_t, std::string_view)>& check);

}  // namespace platform

#endif  // PLATFORM_KEPT_COPIES_H_
