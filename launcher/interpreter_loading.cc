#include "launcher/interpreter_loading.h"

#include <cstdio>
#include <vector>

#include "container/carried_libraries.h"
#include "container/crc32c.h"
#include "host/interpreter_rexxutil.h"
#include "platform/kept_copies.h"
#include "platform/resident_library.h"
#include "rexx/entry_points.h"

namespace launcher {
namespace {

// The index entry of resource `id`, damaged or not, so that a damaged
// library is reported instead of taken for an absent one.
const container::IndexEntry* FindEntry(const container::Container& container, uint16_t id) {
  for (const container::IndexEntry& entry : container.entries()) {
    if (entry.id == id && entry.kind == container::ResourceKind::kResource) return &entry;
  }
  return nullptr;
}

std::string Damaged(const char* file_name) {
  return std::string("the carried ") + file_name + " is damaged";
}

// The carried libraries as the files of a kept set, named after their
// checksums, so that another build of them never finds this one's copies.
struct CarriedSet {
  std::string name;
  std::vector<platform::KeptFile> files;
  std::vector<uint32_t> crcs;
  std::vector<const char*> names;
};

CarriedSet DescribeCarriedSet(const container::Container& container) {
  CarriedSet set;
  for (const container::CarriedLibrary& library : container::CarriedLibraries()) {
    const container::IndexEntry* entry = FindEntry(container, library.id);
    if (!entry) continue;
    char crc[16];
    std::snprintf(crc, sizeof crc, set.name.empty() ? "%08x" : "-%08x", entry->crc);
    set.name.append(crc);
    set.files.push_back({library.loaded_as, entry->offset, entry->size, entry->crc});
    set.crcs.push_back(entry->crc);
    set.names.push_back(library.file_name);
  }
  return set;
}

enum class Kept { kLoaded, kDamaged, kNotKept };

// The interpreter from this user's kept copies of the carried libraries,
// made on the first start. Only the interpreter is opened: the RexxUtil
// functions open RexxUtil (kept as "regutil") from the same folder when a
// program first calls one, and the interpreter finds it there itself through
// its DT_RPATH ($ORIGIN, given by ploverc), as RexxUtil finds its
// libtinfo.so.6 through its own. kNotKept when there is no usable copy.
Kept LoadKeptInterpreter(const container::Container& container, const std::string& container_file,
                         std::string* error) {
  const std::optional<std::filesystem::path> base = platform::UserCacheFolder();
  if (!base) return Kept::kNotKept;
  const CarriedSet set = DescribeCarriedSet(container);
  const platform::KeptSet kept = platform::OpenKeptSet(
      *base, set.name, container_file, set.files,
      [&set](size_t i, std::string_view bytes) { return container::Crc32c(bytes) == set.crcs[i]; });
  if (kept.state == platform::KeptSetState::kRefused) {
    *error = Damaged(set.names[kept.refused_file]);
    return Kept::kDamaged;
  }
  if (kept.state != platform::KeptSetState::kReady) return Kept::kNotKept;
  std::string reason;
  std::string folder = kept.path;
  platform::LibraryHandle handle = platform::OpenSharedLibrary(folder + "/libregina.so.3", &reason);
  if (!handle) {
    folder = kept.plain_path;  // without /proc
    handle = platform::OpenSharedLibrary(folder + "/libregina.so.3", &reason);
  }
  // A folder the loader may not map code from (a home mounted noexec) is
  // no place for them: the copies in memory still work.
  if (!handle || !rexx::BindInterpreter(handle, &reason)) return Kept::kNotKept;
  // On a glibc older than the launcher's own, the kept libtinfo (the build
  // machine's, which RexxUtil alone needs) may need more than it has: it is
  // opened now, or else the system's own, so that libregutil.so finds one
  // already open however it is opened (by the RexxUtil functions, or by the
  // interpreter for a program's RxFuncAdd). A newer glibc leaves it to them.
  const bool older_glibc = platform::RunsOnOlderCLibrary();
  for (const container::CarriedLibrary& library : container::CarriedLibraries()) {
    if (!FindEntry(container, library.id)) continue;
    if (library.id == container::kCarriedTerminfoId && older_glibc) {
      std::string unused;
      if (!platform::OpenSharedLibrary(folder + "/" + library.loaded_as, &unused)) {
        platform::OpenSharedLibrary(library.loaded_as, &unused);
      }
    }
    if (library.id == container::kCarriedRexxUtilId) {
      host::UseRegutilLibrary(folder + "/" + library.loaded_as);
    }
  }
  return Kept::kLoaded;
}

// Every carried library from a memory file of its own, checked on the very
// bytes the loader gets.
bool LoadInterpreterInMemory(const container::Container& container,
                             const std::string& container_file, std::string* error) {
  std::string reason;
  std::string terminfo_missing;  // why no terminfo library could be opened
  for (const container::CarriedLibrary& library : container::CarriedLibraries()) {
    const container::IndexEntry* entry = FindEntry(container, library.id);
    if (!entry) continue;
    bool damaged = false;
    const auto intact = [&](std::string_view bytes) {
      damaged = container::Crc32c(bytes) != entry->crc;
      return !damaged;
    };
    platform::LibraryHandle handle = platform::OpenSharedLibraryInFile(
        library.file_name, container_file, entry->offset, entry->size, intact, &reason);
    if (damaged) {
      *error = Damaged(library.file_name);
      return false;
    }
    if (library.id == container::kCarriedInterpreterId) {
      if (!handle || !rexx::BindInterpreter(handle, &reason)) {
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
    if (!handle && library.id == container::kCarriedTerminfoId) {
      std::string unused;
      if (!platform::OpenSharedLibrary(library.loaded_as, &unused)) {
        terminfo_missing = reason + ", and the system has no " + library.file_name;
      }
    }
    if (library.id == container::kCarriedRexxUtilId) {
      host::UseRegutilLibrary(library.loaded_as);  // the loader knows it by its DT_SONAME
      if (!handle) host::RegutilNotOpened(terminfo_missing.empty() ? reason : terminfo_missing);
    }
  }
  return true;
}

}  // namespace

bool LoadInterpreter(const container::Container& container, const std::string& container_file,
                     std::string* error) {
  std::string reason;
  if (!FindEntry(container, container::kCarriedInterpreterId)) {
    if (rexx::BindSystemInterpreter(&reason)) return true;
    *error = "cannot load the REXX interpreter: " + reason;
    return false;
  }
  switch (LoadKeptInterpreter(container, container_file, error)) {
    case Kept::kLoaded:
      return true;
    case Kept::kDamaged:
      return false;
    case Kept::kNotKept:
      break;
  }
  return LoadInterpreterInMemory(container, container_file, error);
}

}  // namespace launcher
