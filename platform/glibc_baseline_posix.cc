// The launcher binds no glibc symbol version newer than its baseline (2.17,
// cmake/shipping.cmake), so that an executable built on a new system starts
// on old ones. The link redirects every call whose default version is newer
// (`--wrap=NAME` sends it to __wrap_NAME) to a definition here: the same
// function under its oldest version where glibc keeps one, or the system
// call itself where the function is newer than the baseline. The calls come
// from our code and from the C++ run-time and unwinder linked in.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

using StartMain = int (*)(int, char**, char**);

extern "C" {

int OldestLibcStartMain(StartMain main, int argc, char** argv, StartMain init, void (*fini)(),
                        void (*rtld_fini)(), void* stack_end);
__asm__(".symver OldestLibcStartMain,__libc_start_main@GLIBC_2.2.5");

// What the linker puts around the executable's constructors (and crti.o's
// _init before them).
// NOLINTBEGIN(bugprone-reserved-identifier): names the linker gives.
using Constructor = void (*)(int, char**, char**);
extern const Constructor __init_array_start[] __attribute__((visibility("hidden")));
extern const Constructor __init_array_end[] __attribute__((visibility("hidden")));
void _init();
// NOLINTEND(bugprone-reserved-identifier)

}  // extern "C"

// __wrap_NAME calls NAME under x86-64's first glibc version, which newer glibc
// keeps for the programs built before it. Before glibc 2.34 the dl functions
// lived in libdl.so.2 and the pthread ones in libpthread.so.0, which the link
// therefore names as well.
#define PLOVER_BIND_OLDEST(result, name, parameters, arguments) \
  extern "C" result Oldest_##name parameters;                   \
  __asm__(".symver Oldest_" #name "," #name "@GLIBC_2.2.5");    \
  extern "C" result __wrap_##name parameters { return Oldest_##name arguments; }

// NOLINTBEGIN(bugprone-reserved-identifier): the names the linker's --wrap gives.
PLOVER_BIND_OLDEST(void*, dlopen, (const char* file, int mode), (file, mode))
PLOVER_BIND_OLDEST(void*, dlsym, (void* handle, const char* name), (handle, name))
PLOVER_BIND_OLDEST(char*, dlerror, (), ())
PLOVER_BIND_OLDEST(int, pthread_once, (pthread_once_t * once, void (*routine)()), (once, routine))
PLOVER_BIND_OLDEST(int, __pthread_key_create, (pthread_key_t * key, void (*destructor)(void*)),
                   (key, destructor))
PLOVER_BIND_OLDEST(int, pthread_key_create, (pthread_key_t * key, void (*destructor)(void*)),
                   (key, destructor))
PLOVER_BIND_OLDEST(int, pthread_create,
                   (pthread_t * thread, const pthread_attr_t* attributes, void* (*body)(void*),
                    void* argument),
                   (thread, attributes, body, argument))
PLOVER_BIND_OLDEST(int, pthread_join, (pthread_t thread, void** result), (thread, result))
PLOVER_BIND_OLDEST(int, pthread_detach, (pthread_t thread), (thread))
PLOVER_BIND_OLDEST(int, pthread_attr_setstacksize, (pthread_attr_t * attributes, size_t size),
                   (attributes, size))
PLOVER_BIND_OLDEST(int, pthread_sigmask, (int how, const sigset_t* set, sigset_t* old),
                   (how, set, old))
PLOVER_BIND_OLDEST(void*, pthread_getspecific, (pthread_key_t key), (key))
PLOVER_BIND_OLDEST(int, pthread_setspecific, (pthread_key_t key, const void* value), (key, value))
// NOLINTEND(bugprone-reserved-identifier)

namespace {

// The executable's constructors. The start-up code of glibc 2.34 and later
// passes no initialiser, leaving them to the C library; glibc before 2.34
// runs only the initialiser it is given. Given this one, both run them once.
int RunConstructors(int argc, char** argv, char** envp) {
  _init();
  const std::ptrdiff_t count = __init_array_end - __init_array_start;
  for (std::ptrdiff_t i = 0; i < count; ++i) __init_array_start[i](argc, argv, envp);
  return 0;
}

int Result(long result) { return static_cast<int>(result); }

// getentropy's contract (at most 256 bytes, all or an error) over the
// getrandom system call, which Linux has had since 3.17.
int FillRandom(void* buffer, size_t length) {
  if (length > 256) {
    errno = EIO;
    return -1;
  }
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    const long n = syscall(SYS_getrandom, bytes, length, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return 0;
}

// The same from /dev/urandom, for a kernel without getrandom.
bool ReadUrandom(void* buffer, size_t length) {
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    const ssize_t n = read(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  close(fd);
  return length == 0;
}

// The loader hands out the places of loaded objects as numbers.
void* AddressAt(uintptr_t address) {
  return reinterpret_cast<void*>(address);  // NOLINT(performance-no-int-to-ptr)
}

struct ObjectSearch {
  uintptr_t address;
  dl_find_object* result;
};

// dl_iterate_phdr's visitor: fills the search's result from the loaded
// object whose segments hold the address, and stops there.
int FindObject(dl_phdr_info* info, size_t /*size*/, void* data) {
  auto* search = static_cast<ObjectSearch*>(data);
  uintptr_t start = UINTPTR_MAX;
  uintptr_t end = 0;
  bool holds = false;
  void* eh_frame = nullptr;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    const uintptr_t from = info->dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_LOAD) {
      holds = holds || (search->address >= from && search->address - from < segment.p_memsz);
      start = std::min(start, from);
      end = std::max(end, from + segment.p_memsz);
    } else if (segment.p_type == PT_GNU_EH_FRAME) {
      eh_frame = AddressAt(from);
    }
  }
  if (!holds) return 0;
  *search->result = {};
  search->result->dlfo_map_start = AddressAt(start);
  search->result->dlfo_map_end = AddressAt(end);
  search->result->dlfo_eh_frame = eh_frame;
  return 1;
}

// The destructors of the thread's thread_local objects, run when it ends
// (by the key's destructor), last registered first. Those of the main
// thread are not run: its memory goes with the process.
struct ThreadExit {
  void (*destructor)(void*);
  void* object;
  ThreadExit* next;
};

pthread_key_t g_thread_exits;

extern "C" void RunThreadExits(void* first) {
  // A destructor may register another: the key is looked at again.
  for (auto* exit = static_cast<ThreadExit*>(first); exit != nullptr;
       exit = static_cast<ThreadExit*>(pthread_getspecific(g_thread_exits))) {
    pthread_setspecific(g_thread_exits, nullptr);
    while (exit != nullptr) {
      exit->destructor(exit->object);
      ThreadExit* next = exit->next;
      delete exit;
      exit = next;
    }
  }
}

}  // namespace

extern "C" int PloverThreadExitFallback(void (*destructor)(void*), void* object) {
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  static bool keyed = false;
  pthread_once(&once, [] { keyed = pthread_key_create(&g_thread_exits, RunThreadExits) == 0; });
  if (!keyed) return -1;
  auto* exit = new (std::nothrow)
      ThreadExit{destructor, object, static_cast<ThreadExit*>(pthread_getspecific(g_thread_exits))};
  if (exit == nullptr) return -1;
  if (pthread_setspecific(g_thread_exits, exit) != 0) {
    delete exit;
    return -1;
  }
  return 0;
}

// NOLINTBEGIN(bugprone-reserved-identifier): the names the linker's --wrap gives.
extern "C" {

int __wrap___libc_start_main(StartMain main, int argc, char** argv, StartMain /*init*/,
                             void (*fini)(), void (*rtld_fini)(), void* stack_end) {
  return OldestLibcStartMain(main, argc, argv, RunConstructors, fini, rtld_fini, stack_end);
}

// Before 2.33 glibc had no stat functions of its own, only __xstat and its
// kin; on x86-64 its struct stat is the kernel's.
int __wrap_stat(const char* path, struct stat* facts) {
  return Result(syscall(SYS_newfstatat, AT_FDCWD, path, facts, 0));
}
int __wrap_lstat(const char* path, struct stat* facts) {
  return Result(syscall(SYS_newfstatat, AT_FDCWD, path, facts, AT_SYMLINK_NOFOLLOW));
}
int __wrap_fstat(int fd, struct stat* facts) { return Result(syscall(SYS_fstat, fd, facts)); }
int __wrap_fstatat(int folder, const char* path, struct stat* facts, int flags) {
  return Result(syscall(SYS_newfstatat, folder, path, facts, flags));
}

// Newer than the baseline: the system calls themselves. A kernel without them
// answers ENOSYS, as glibc's own functions would.
int __wrap_memfd_create(const char* name, unsigned int flags) {
  return Result(syscall(SYS_memfd_create, name, flags));
}
int __wrap_renameat2(int from_folder, const char* from, int to_folder, const char* to,
                     unsigned int flags) {
  return Result(syscall(SYS_renameat2, from_folder, from, to_folder, to, flags));
}
int __wrap_getentropy(void* buffer, size_t length) { return FillRandom(buffer, length); }
uint32_t __wrap_arc4random() {
  uint32_t value = 0;
  // As glibc's own arc4random, it never fails: without any source of
  // randomness the process ends.
  if (FillRandom(&value, sizeof value) != 0 && !ReadUrandom(&value, sizeof value)) std::abort();
  return value;
}

// The unwinder (libgcc) finds the exception tables of the code an exception
// passes through with _dl_find_object when it was built against glibc 2.35
// or later; older glibc lets it walk the loaded objects instead.
int __wrap__dl_find_object(void* address, dl_find_object* result) {
  ObjectSearch search{reinterpret_cast<uintptr_t>(address), result};
  return dl_iterate_phdr(FindObject, &search) == 1 ? 0 : -1;
}

// The C++ run-time has glibc run the destructors of a thread's thread_local
// objects when the thread ends, through __cxa_thread_atexit_impl (glibc
// 2.18). Before 2.18, PloverThreadExitFallback does it.
using ThreadExitImpl = int (*)(void (*)(void*), void*, void*);
int __wrap___cxa_thread_atexit_impl(void (*destructor)(void*), void* object, void* library) {
  static const auto glibcs =
      reinterpret_cast<ThreadExitImpl>(dlsym(RTLD_DEFAULT, "__cxa_thread_atexit_impl"));
  if (glibcs) return glibcs(destructor, object, library);
  return PloverThreadExitFallback(destructor, object);
}

// The C++ run-time skips atomic reference counts while this says the process
// has one thread (glibc 2.32 and later keep it up to date). Zero means "maybe
// more", which is always right.
char __wrap___libc_single_threaded = 0;

}  // extern "C"
// NOLINTEND(bugprone-reserved-identifier)
