// What `ploverc --self-contained` adds to a container: the interpreter's
// libraries from a runtime folder (launcher/carried_libraries.h), carried as
// shared libraries that anyone can swap for another build of the same
// library by packing again with --runtime.
#ifndef TOOLS_CARRIED_RUNTIME_H_
#define TOOLS_CARRIED_RUNTIME_H_

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/container_format.h"

namespace tools {

// Appends one resource per carried library, read from `runtime_folder`.
// False, saying why in *error, when a file cannot be read, is not a shared
// library, or takes an id that `resources` already holds.
bool AddCarriedLibraries(const std::filesystem::path& runtime_folder,
                         std::vector<launcher::Resource>* resources, std::string* error);

}  // namespace tools

#endif  // TOOLS_CARRIED_RUNTIME_H_
