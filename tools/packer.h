// Building container files: the launcher's executable image with the
// resources appended (layout in launcher/container_format.h).
#ifndef TOOLS_PACKER_H_
#define TOOLS_PACKER_H_

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/container_format.h"

namespace tools {

// The bytes of the program directory for `names`, in order: one entry of
// kDirectoryEntrySize bytes each, the name followed by zero bytes.
// REQUIRES: every name at most kMaxProgramNameLength bytes, without a zero.
std::string BuildDirectory(const std::vector<std::string>& names);

// The launcher's executable image without any payload it already carries, so
// that a container can be packed again from a container.
std::string LauncherImage(std::string launcher_file_bytes);

// The whole container file: launcher image followed by the payload.
std::string BuildContainerFile(const std::string& launcher_file_bytes,
                               const std::vector<launcher::Resource>& resources);

bool ReadWholeFile(const std::filesystem::path& path, std::string* bytes, std::string* error);

// Writes `bytes` to `path` as a new file with its run bits (as the umask
// allows), through a temporary file in the same folder and a rename, so that
// `path` is either left as it was or replaced whole.
bool WriteExecutableAtomically(const std::filesystem::path& path, const std::string& bytes,
                               std::string* error);

}  // namespace tools

#endif  // TOOLS_PACKER_H_
