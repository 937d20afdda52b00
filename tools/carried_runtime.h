// What `ploverc --self-contained` adds to a container: the interpreter's
// libraries (container/carried_libraries.h), as the system's Debian packages
// installed them or from a runtime folder, carried as shared libraries that
// anyone can swap for another build of the same library by packing again
// with --runtime.
#ifndef TOOLS_CARRIED_RUNTIME_H_
#define TOOLS_CARRIED_RUNTIME_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "container/container_format.h"

namespace tools {

// Where a carried library is read from: `runtime_folder`/its file name, or
// with an empty folder the system's own copy, where the build found it.
std::filesystem::path CarriedLibraryFile(const std::filesystem::path& runtime_folder, uint16_t id);

// Appends one resource per carried library, read from CarriedLibraryFile and
// given its file name as DT_SONAME (tools/library_soname.h). False, saying
// why in *error, when a file cannot be read, is not a shared library, or
// takes an id that `resources` already holds.
bool AddCarriedLibraries(const std::filesystem::path& runtime_folder,
                         std::vector<container::Resource>* resources, std::string* error);

}  // namespace tools

#endif  // TOOLS_CARRIED_RUNTIME_H_
