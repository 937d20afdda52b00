#include "platform/resident_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/descriptor.h"
#include "platform/error_text.h"

namespace platform {
namespace {

std::string LoaderError() {
  const char* reason = dlerror();
  return reason ? reason : "unknown error";
}

// Copies `size` bytes at `offset` of `from` to `to` inside the kernel.
bool CopyRange(int from, int to, uint64_t offset, uint64_t size) {
  auto at = static_cast<off_t>(offset);
  while (size > 0) {
    const ssize_t n = sendfile(to, from, &at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

// Whether `check` accepts the `size` bytes of the file `fd`, seen through a
// mapping of it: no copy, no buffer.
bool Checked(int fd, uint64_t size, const std::function<bool(std::string_view)>& check) {
  if (size == 0) return check({});
  void* bytes = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (bytes == MAP_FAILED) return false;
  const bool accepted = check({static_cast<const char*>(bytes), static_cast<size_t>(size)});
  munmap(bytes, size);
  return accepted;
}

}  // namespace

LibraryHandle OpenSharedLibrary(const std::string& file_name, std::string* error) {
  LibraryHandle handle = dlopen(file_name.c_str(), RTLD_LAZY | RTLD_GLOBAL);
  if (!handle) *error = LoaderError();
  return handle;
}

LibraryHandle OpenSharedLibraryInFile(const std::string& name, const std::string& file,
                                      uint64_t offset, uint64_t size,
                                      const std::function<bool(std::string_view)>& check,
                                      std::string* error) {
  Descriptor source(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  // Close-on-exec: a command the program runs never inherits it.
  Descriptor memory(memfd_create(name.c_str(), MFD_CLOEXEC));
  if (source.get() < 0 || memory.get() < 0 ||
      !CopyRange(source.get(), memory.get(), offset, size)) {
    *error = name + ": cannot copy it into a memory file: " + LastErrorText();
    return nullptr;
  }
  if (!Checked(memory.get(), size, check)) {
    *error = name + ": its bytes do not check out";
    return nullptr;
  }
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
