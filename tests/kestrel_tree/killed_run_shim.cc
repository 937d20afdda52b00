// Preloaded into kestrel-tree by tests: the run is killed outright (SIGKILL,
// as by `kill -9` or a crash of the machine, nothing of its own clean-up
// runs) as it makes rename number KESTREL_TEST_KILL_AT_RENAME, before that
// rename is done. The first rename puts DEST in place, the second DEST.sbd
// (or the record beside DEST). The launcher makes the rename through
// syscall() where it binds no newer glibc symbol, through renameat2() in the
// sanitizer builds; every other call goes on.
#include <dlfcn.h>
#include <signal.h>
#include <sys/syscall.h>

#include <cstdarg>
#include <cstdlib>

namespace {

void KillAtTheChosenRename() {
  static int renames = 0;
  const char* chosen = std::getenv("KESTREL_TEST_KILL_AT_RENAME");
  if (chosen != nullptr && ++renames == std::atoi(chosen)) raise(SIGKILL);
}

}  // namespace

extern "C" long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[6];
  for (long& value : a) value = va_arg(args, long);
  va_end(args);
  if (number == SYS_renameat2) KillAtTheChosenRename();
  using Syscall = long (*)(long, ...);
  static const auto next = reinterpret_cast<Syscall>(dlsym(RTLD_NEXT, "syscall"));
  return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned int flags) {
  KillAtTheChosenRename();
  using Rename = int (*)(int, const char*, int, const char*, unsigned int);
  static const auto next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
  return next(from_dir, from, to_dir, to, flags);
}
