// The container in a file on disk, read piece by piece: the launcher reads
// its own executable this way and never holds more of it than it needs.
#ifndef CONTAINER_CONTAINER_FILE_H_
#define CONTAINER_CONTAINER_FILE_H_

#include <filesystem>

#include "container/container.h"

namespace container {

// The container in `path`; one without resources when the file cannot be
// opened, is not a regular file or carries no valid payload.
Container OpenContainerFile(const std::filesystem::path& path);

}  // namespace container

#endif  // CONTAINER_CONTAINER_FILE_H_
