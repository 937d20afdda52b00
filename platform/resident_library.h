// Shared libraries opened while the process runs: found by the system's
// loader under their file name, or made from bytes the process holds (the
// interpreter that a self-contained executable carries in its container).
#ifndef PLATFORM_RESIDENT_LIBRARY_H_
#define PLATFORM_RESIDENT_LIBRARY_H_

#include <cstdint>
#include <string>

#include "platform/file_range.h"

namespace platform {

// An opened library. It stays loaded until the process ends: the interpreter
// and the packages it loads keep pointers into it.
using LibraryHandle = void*;

// Opens the library the system's loader finds under `file_name` (for example
// "libregina.so.3"), making its symbols available to libraries opened
// later. nullptr, with the loader's reason in
// *error, when it cannot.
LibraryHandle OpenSharedLibrary(const std::string& file_name, std::string* error);

// Opens the library whose bytes are the `size` bytes at `offset` of `file`
// (a resource of the executable's own container), without writing them to
// any file system: the kernel copies them into an anonymous memory file that
// the loader maps like a file. `name` labels the memory file (it shows in
// /proc/PID/maps). A library with a DT_SONAME satisfies, under that name, the
// DT_NEEDED entries and the plain file-name lookups of every library opened
// after it. `check` sees the bytes as the memory file holds them, before the
// loader does, and the library is opened only when it answers true (so a
// checksum covers exactly what is run). nullptr, with the reason in *error,
// when it cannot or `check` refuses.
LibraryHandle OpenSharedLibraryInFile(const std::string& name, const std::string& file,
                                      uint64_t offset, uint64_t size, const BytesCheck& check,
                                      std::string* error);

// Whether the C library the process runs on is older than the one it was
// built against: libraries from the build machine may then need more of it
// than it has.
bool RunsOnOlderCLibrary();

// The address of `symbol` in `library`, or nullptr when it has none.
void* FindSymbol(LibraryHandle library, const char* symbol);

}  // namespace platform

#endif  // PLATFORM_RESIDENT_LIBRARY_H_
