/*
 * Cuts the launcher bytes at the payload start the container parser reports, then appends the
 * encoded resources, so an earlier payload is dropped rather than left in the middle.
 */
#include "tools/packer.h"

#include "container/container.h"

namespace tools {

std::string LauncherImage(std::string launcher_file_bytes) {
  const uint64_t image_size = container::Container::FromBytes(launcher_file_bytes).payload_start();
  launcher_file_bytes.resize(image_size);
  return launcher_file_bytes;
}

std::string BuildContainerFile(const std::string& launcher_file_bytes,
                               const std::vector<container::Resource>& resources) {
  return LauncherImage(launcher_file_bytes) + container::EncodePayload(resources);
}

}  // namespace tools
