// The container in a file on disk, read piece by piece: the launcher reads
// its own executable this way and never holds more of it than it needs.
#ifndef LAUNCHER_CONTAINER_FILE_H_
#define LAUNCHER_CONTAINER_FILE_H_

#include <filesystem>

#include "launcher/container.h"

namespace launcher {

// The container in `path`; one without resources when the file cannot be
// opened, is not a regular file or carries no valid payload.
Container OpenContainerFile(const std::filesystem::path& path);

}  // namespace launcher

#endif  // LAUNCHER_CONTAINER_FILE_H_
