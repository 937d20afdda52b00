#include "tools/packer.h"

#include "launcher/container.h"

namespace tools {

std::string LauncherImage(std::string launcher_file_bytes) {
  const uint64_t image_size = launcher::Container::FromBytes(launcher_file_bytes).payload_start();
  launcher_file_bytes.resize(image_size);
  return launcher_file_bytes;
}

std::string BuildContainerFile(const std::string& launcher_file_bytes,
                               const std::vector<launcher::Resource>& resources) {
  return LauncherImage(launcher_file_bytes) + launcher::EncodePayload(resources);
}

}  // namespace tools
