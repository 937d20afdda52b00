#include "tools/carried_runtime.h"

#include <string_view>

#include "container/carried_libraries.h"
#include "platform/files.h"
#include "tools/library_soname.h"

namespace tools {

std::filesystem::path CarriedLibraryFile(const std::filesystem::path& runtime_folder, uint16_t id) {
  // The files of the Debian packages libtinfo6 and libregina3, as the build
  // found them.
  static constexpr struct {
    uint16_t id;
    const char* path;
  } kSystemFiles[] = {
      {1001, PLOVER_SYSTEM_LIBTINFO},
      {1002, PLOVER_SYSTEM_LIBREGINA},
      {1003, PLOVER_SYSTEM_LIBREGUTIL},
  };
  for (const container::CarriedLibrary& library : container::CarriedLibraries()) {
    if (library.id != id) continue;
    if (!runtime_folder.empty()) return runtime_folder / library.file_name;
    for (const auto& system : kSystemFiles) {
      if (system.id == id) return system.path;
    }
  }
  return {};
}

bool AddCarriedLibraries(const std::filesystem::path& runtime_folder,
                         std::vector<container::Resource>* resources, std::string* error) {
  for (const container::CarriedLibrary& library : container::CarriedLibraries()) {
    for (const container::Resource& resource : *resources) {
      if (resource.id == library.id) {
        *error = "resource " + std::to_string(library.id) + " is taken by " + library.file_name +
                 " in a self-contained executable";
        return false;
      }
    }
    container::Resource resource{library.id, {}};
    const std::filesystem::path file = CarriedLibraryFile(runtime_folder, library.id);
    if (!platform::ReadWholeFile(file, &resource.bytes, error)) return false;
    if (!std::string_view(resource.bytes)
             .starts_with("\x7f"
                          "ELF")) {
      *error = file.string() + ": not a shared library";
      return false;
    }
    // The launcher opens it from memory, where a later dlopen by the name it
    // is known as finds it only by its DT_SONAME.
    // And a DT_RPATH of $ORIGIN to the interpreter and RexxUtil: where the
    // launcher keeps copies of the three in one folder, the interpreter's own
    // dlopen("regutil") finds RexxUtil beside itself, and RexxUtil its
    // libtinfo.so.6.
    std::string why;
    const bool finds_beside = library.id == container::kCarriedInterpreterId ||
                              library.id == container::kCarriedRexxUtilId;
    if (!(finds_beside ? GiveSonameAndRpath(&resource.bytes, library.loaded_as, "$ORIGIN", &why)
                       : GiveSoname(&resource.bytes, library.loaded_as, &why))) {
      *error = file.string() + ": " + why;
      return false;
    }
    resources->push_back(std::move(resource));
  }
  return true;
}

}  // namespace tools
