#include "platform/resident_library.h"

#include <dlfcn.h>
#include <gnu/libc-version.h>

#include <string_view>

#include "platform/files.h"
#include "platform/text.h"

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
  std::error_code reason;
  Descriptor memory =
      MemoryFileFromRange(name, file, offset, size, check, /*sealed=*/false, &failure, &reason);
  if (failure == RangeCopyFailure::kRefused) *error = name + ": its bytes do not check out";
  if (failure == RangeCopyFailure::kCannotCopy) {
    *error = name + ": cannot copy it into a memory file: " + ErrorText(reason);
  }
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

bool RunsOnOlderCLibrary() {
  // "2.31": the major and minor numbers, perhaps followed by more.
  const std::string_view version = gnu_get_libc_version();
  const size_t dot = version.find('.');
  const auto major = ParseDecimal(version.substr(0, dot), 0, 999);
  if (!major || dot == std::string_view::npos) return false;
  std::string_view rest = version.substr(dot + 1);
  rest = rest.substr(0, rest.find('.'));
  const auto minor = ParseDecimal(rest, 0, 999);
  if (!minor) return false;
  return *major < __GLIBC__ || (*major == __GLIBC__ && *minor < __GLIBC_MINOR__);
}

void* FindSymbol(LibraryHandle library, const char* symbol) { return dlsym(library, symbol); }

}  // namespace platform
