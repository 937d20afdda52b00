#include "platform/resident_library.h"

#include <dlfcn.h>

#include "platform/descriptor.h"

namespace platform {
namespace {

std::string LoaderError() {
  const char* reason = dlerror();
  return reason ? reason : "unknown error";
}

}  // namespace

LibraryHandle OpenSharedLibrary(const std::string& file_name, std::string* error) {
  LibraryHandle handle = dlopen(file_name.c_str(), RTLD_LAZY | RTLD_GLOBAL);
  if (!handle) *error = LoaderError();
  return handle;
}

LibraryHandle OpenSharedLibraryInFile(const std::string& name, const std::string& file,
                                      uint64_t offset, uint64_t size, const BytesCheck& check,
                                      std::string* error) {
  RangeCopyFailure failure = RangeCopyFailure::kNone;
  Descriptor memory =
      MemoryFileFromRange(name, file, offset, size, check, /*sealed=*/false, &failure, error);
  if (failure == RangeCopyFailure::kRefused) *error = name + ": its bytes do not check out";
  if (!memory.valid()) return nullptr;
  // The loader records a library under the path it was opened by and answers
  // a later open of the same path with it. So the memory file's descriptor
  // stays open for the life of the process: its number, and with it the
  // path, is never handed out again to the next library.
  const std::string path = "/proc/self/fd/" + std::to_string(memory.get());
  LibraryHandle handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
  if (!handle) {
    *error = name + ": " + LoaderError();
    return nullptr;
  }
  memory.release();
  return handle;
}

void* FindSymbol(LibraryHandle library, const char* symbol) { return dlsym(library, symbol); }

}  // namespace platform
