#include "launcher/included_files.h"

#include "container/crc32c.h"

namespace launcher {

std::vector<host::IncludedFile> IncludedFilesOf(const container::Container& container) {
  std::vector<host::IncludedFile> files;
  for (const container::IndexEntry& entry : container.entries()) {
    if (entry.kind != container::ResourceKind::kIncludedFile) continue;
    const std::optional<std::string> name =
        container.Load(entry.id, container::ResourceKind::kIncludedFileName);
    const std::optional<std::string> normal = name ? host::NormalIncludedName(*name) : std::nullopt;
    if (!normal) continue;
    const uint32_t crc = entry.crc;
    files.push_back({*normal, entry.offset, entry.size,
                     [crc](std::string_view bytes) { return container::Crc32c(bytes) == crc; }});
  }
  return files;
}

}  // namespace launcher
