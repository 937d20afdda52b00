// The running executable's own file, as the system records it for the
// process: symbolic links and relative paths resolved, whatever name it was
// started under.
#ifndef PLATFORM_SELF_PATH_H_
#define PLATFORM_SELF_PATH_H_

#include <filesystem>
#include <optional>

namespace platform {

// The path of the running executable; nullopt when the system cannot tell
// (no /proc, as in a bare chroot).
std::optional<std::filesystem::path> OwnExecutablePath();

// The name under which the running executable's bytes can be opened, also
// when its path cannot be told or has been replaced since it started.
std::filesystem::path OwnExecutableFile();

}  // namespace platform

#endif  // PLATFORM_SELF_PATH_H_
