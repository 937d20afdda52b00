// Preloaded into kestrel-tree by tests: the run is killed outright (SIGKILL,
// as by `kill -9` or a crash of the machine, nothing of its own clean-up
// runs) as it makes rename number KESTREL_TEST_KILL_AT_RENAME, before that
// rename is done. The first rename puts DEST in place, the second DEST.sbd
// (or the record beside DEST). The launcher makes the rename through
// syscall() (it binds no newer glibc symbol); every other call goes on.
#include <dlfcn.h>
#include <signal.h>
#include <sys/syscall.h>

#include <cstdarg>
#include <cstdlib>

extern "C" long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[6];
  for (long& value : a) value = va_arg(args, long);
  va_end(args);
  static int renames = 0;
  const char* chosen = std::getenv("KESTREL_TEST_KILL_AT_RENAME");
  if (number == SYS_renameat2 && chosen != nullptr && ++renames == std::atoi(chosen)) {
    raise(SIGKILL);
  }
  using Syscall = long (*)(long, ...);
  static const auto next = reinterpret_cast<Syscall>(dlsym(RTLD_NEXT, "syscall"));
  return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
