#include "launcher/interpreter_loading.h"

#include "host/interpreter_rexxutil.h"
#include "host/rexx_entry_points.h"
#include "launcher/carried_libraries.h"
#include "launcher/crc32c.h"
#include "platform/resident_library.h"

namespace launcher {
namespace {

// The index entry of resource `id`, damaged or not, so that a damaged
// library is reported instead of taken for an absent one.
const IndexEntry* FindEntry(const Container& container, uint16_t id) {
  for (const IndexEntry& entry : container.entries()) {
    if (entry.id == id && entry.kind == ResourceKind::kResource) return &entry;
  }
  return nullptr;
}

}  // namespace

bool LoadInterpreter(const Container& container, const std::string& container_file,
                     std::string* error) {
  std::string reason;
  if (!FindEntry(container, kCarriedInterpreterId)) {
    if (host::BindSystemInterpreter(&reason)) return true;
    *error = "cannot load the REXX interpreter: " + reason;
    return false;
  }
  std::string terminfo_missing;  // why no terminfo library could be opened
  for (const CarriedLibrary& library : CarriedLibraries()) {
    const IndexEntry* entry = FindEntry(container, library.id);
    if (!entry) continue;
    // A damaged library would be mapped and run as it is, so its checksum is
    // checked on the very bytes the loader gets.
    bool damaged = false;
    const auto intact = [&](std::string_view bytes) {
      damaged = Crc32c(bytes) != entry->crc;
      return !damaged;
    };
    platform::LibraryHandle handle = platform::OpenSharedLibraryInFile(
        library.file_name, container_file, entry->offset, entry->size, intact, &reason);
    if (damaged) {
      *error = std::string("the carried ") + library.file_name + " is damaged";
      return false;
    }
    if (library.id == kCarriedInterpreterId) {
      if (!handle || !host::BindInterpreter(handle, &reason)) {
        *error = "cannot load the carried REXX interpreter: " + reason;
        return false;
      }
      continue;
    }
    // The rest serve the interpreter's RexxUtil alone, and a program runs
    // without it. The carried terminfo library is the build machine's, which
    // may need a newer glibc than the target has; the target's own is then
    // as good (every program that draws on a terminal has it). Without any,
    // RexxUtil cannot be opened, and its functions say why when called.
    if (!handle && library.id == kCarriedTerminfoId) {
      std::string unused;
      if (!platform::OpenSharedLibrary(library.file_name, &unused)) {
        terminfo_missing = reason + ", and the system has no " + library.file_name;
      }
    }
    if (library.id == kCarriedRexxUtilId) {
      host::UseRegutilLibrary(library.file_name);
      if (!handle) host::RegutilNotOpened(terminfo_missing.empty() ? reason : terminfo_missing);
    }
  }
  return true;
}

}  // namespace launcher
