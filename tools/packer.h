// Building container files: the launcher's executable image with the
// resources appended (layout in container/container_format.h).
#ifndef TOOLS_PACKER_H_
#define TOOLS_PACKER_H_

#include <string>
#include <vector>

#include "container/container_format.h"

namespace tools {

// The launcher's executable image without any payload it already carries, so
// that a container can be packed again from a container.
std::string LauncherImage(std::string launcher_file_bytes);

// The whole container file: launcher image followed by the payload.
std::string BuildContainerFile(const std::string& launcher_file_bytes,
                               const std::vector<container::Resource>& resources);

}  // namespace tools

#endif  // TOOLS_PACKER_H_
