// Preloaded into kestrel-tree by a test: a PMMail folder is swapped for a
// link to another directory while the run goes on, as another program could
// do it. The first time a file whose name ends with KESTREL_TEST_SWAP_WHEN
// is opened (a folder's mailbox, opened just before its messages are read),
// the directory KESTREL_TEST_SWAP_DIR is renamed away and a link to
// KESTREL_TEST_SWAP_TO takes its name. Every other call goes to the C
// library.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void SwapWhenOpened(const char* path) {
  static bool swapped = false;
  const char* when = std::getenv("KESTREL_TEST_SWAP_WHEN");
  const char* dir = std::getenv("KESTREL_TEST_SWAP_DIR");
  const char* to = std::getenv("KESTREL_TEST_SWAP_TO");
  if (swapped || when == nullptr || dir == nullptr || to == nullptr) return;
  const size_t path_size = std::strlen(path);
  const size_t when_size = std::strlen(when);
  if (path_size < when_size || std::strcmp(path + path_size - when_size, when) != 0) return;
  swapped = true;
  const std::string away = std::string(dir) + ".away";
  // A swap that fails shows in the test, which finds no link there.
  if (rename(dir, away.c_str()) == 0 && symlink(to, dir) != 0) return;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  SwapWhenOpened(path);
  using Open = int (*)(const char*, int, ...);
  static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
  return next(path, flags, mode);
}
