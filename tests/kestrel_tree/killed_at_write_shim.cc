// Preloaded into kestrel-tree by a test: the process is killed outright
// (SIGKILL, so no handler and no clean-up runs) at the Nth call that changes
// a file, counted from 1: a write to a regular file, an ftruncate, a mkdir.
// N is KESTREL_TEST_KILL_AT. With KESTREL_TEST_KILL_TORN=1 a write is first
// made with half of its bytes, as a crash can leave it. Or, with
// KESTREL_TEST_KILL_AT_RENAME=N, at the Nth rename, before it is done: the
// first puts DEST in place, the second DEST.sbd (or the record beside DEST).
// The launcher renames through syscall() where it binds no newer glibc
// symbol, through renameat2() in the sanitizer builds. Every other call goes
// to the C library.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> calls{0};

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Whether this call is the one to die at.
bool DiesHere() {
  const char* at = std::getenv("KESTREL_TEST_KILL_AT");
  return at != nullptr && ++calls == std::atol(at);
}

bool Torn() {
  const char* torn = std::getenv("KESTREL_TEST_KILL_TORN");
  return torn != nullptr && std::strcmp(torn, "1") == 0;
}

[[noreturn]] void Die() {
  raise(SIGKILL);
  _exit(137);
}

void DieAtTheChosenRename() {
  static std::atomic<long> renames{0};
  const char* at = std::getenv("KESTREL_TEST_KILL_AT_RENAME");
  if (at != nullptr && ++renames == std::atol(at)) Die();
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  struct stat about = {};
  if (fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && DiesHere()) {
    if (Torn() && size > 1) next(fd, bytes, size / 2);
    Die();
  }
  return next(fd, bytes, size);
}

extern "C" int ftruncate(int fd, off_t length) {
  if (DiesHere()) Die();
  return Next<int (*)(int, off_t)>("ftruncate")(fd, length);
}

extern "C" int mkdir(const char* path, mode_t mode) {
  if (DiesHere()) Die();
  return Next<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}

extern "C" long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[6];
  for (long& value : a) value = va_arg(args, long);
  va_end(args);
  if (number == SYS_renameat2) DieAtTheChosenRename();
  static const auto next = Next<long (*)(long, ...)>("syscall");
  return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned int flags) {
  DieAtTheChosenRename();
  static const auto next =
      Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  return next(from_dir, from, to_dir, to, flags);
}
