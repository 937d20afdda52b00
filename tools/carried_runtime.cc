#include "tools/carried_runtime.h"

#include <string_view>

#include "launcher/carried_libraries.h"
#include "platform/file_bytes.h"

namespace tools {

bool AddCarriedLibraries(const std::filesystem::path& runtime_folder,
                         std::vector<launcher::Resource>* resources, std::string* error) {
  for (const launcher::CarriedLibrary& library : launcher::CarriedLibraries()) {
    for (const launcher::Resource& resource : *resources) {
      if (resource.id == library.id) {
        *error = "resource " + std::to_string(library.id) + " is taken by " + library.file_name +
                 " in a self-contained executable";
        return false;
      }
    }
    launcher::Resource resource{library.id, {}};
    const std::filesystem::path file = runtime_folder / library.file_name;
    if (!platform::ReadWholeFile(file, &resource.bytes, error)) return false;
    if (!std::string_view(resource.bytes)
             .starts_with("\x7f"
                          "ELF")) {
      *error = file.string() + ": not a shared library";
      return false;
    }
    resources->push_back(std::move(resource));
  }
  return true;
}

}  // namespace tools
