// Preloaded into kestrel-tree by tests: another program changes the PMMail
// tree while the run goes on. The first time a file whose name ends with
// KESTREL_TEST_CHANGE_WHEN is opened (a folder's mailbox, opened after the
// plan, just before that folder's messages are read):
//   KESTREL_TEST_SWAP_DIR, KESTREL_TEST_SWAP_TO  the directory is renamed
//       away and a link to the other one takes its name;
//   KESTREL_TEST_ADD_FILE  a new message file is made.
// Every other call goes to the C library.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

bool EndsWith(const char* text, const char* ending) {
  const size_t text_size = std::strlen(text);
  const size_t ending_size = std::strlen(ending);
  return text_size >= ending_size && std::strcmp(text + text_size - ending_size, ending) == 0;
}

void ChangeWhenOpened(const char* path) {
  static bool changed = false;
  const char* when = std::getenv("KESTREL_TEST_CHANGE_WHEN");
  if (changed || when == nullptr || !EndsWith(path, when)) return;
  changed = true;
  const char* dir = std::getenv("KESTREL_TEST_SWAP_DIR");
  const char* to = std::getenv("KESTREL_TEST_SWAP_TO");
  if (dir != nullptr && to != nullptr) {
    // A swap that fails shows in the test, which finds no link there.
    const std::string away = std::string(dir) + ".away";
    if (rename(dir, away.c_str()) == 0 && symlink(to, dir) != 0) return;
  }
  if (const char* added = std::getenv("KESTREL_TEST_ADD_FILE")) {
    std::ofstream(added) << "Subject: late\r\n\r\ncame during the run\r\n";
  }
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
  ChangeWhenOpened(path);
  using Open = int (*)(const char*, int, ...);
  static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
  return next(path, flags, mode);
}
