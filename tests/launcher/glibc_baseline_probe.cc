// Linked as the launcher is (the C++ run-time inside, the glibc baseline),
// it makes each call the baseline redirects, on whatever glibc it runs on,
// and prints one line per check: "NAME ok" or "NAME FAILED". Exit status 0
// when every check held. Its argument is a writable folder.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

bool constructed = false;
struct MarksConstruction {
  MarksConstruction() { constructed = true; }
} marks_construction;

thread_local int per_thread = 7;

[[gnu::noinline]] void ThrowFrom(int depth) {
  if (depth == 0) throw std::runtime_error("thrown");
  ThrowFrom(depth - 1);
}

bool Unwinds() {
  try {
    ThrowFrom(3);
  } catch (const std::runtime_error& error) {
    return std::string(error.what()) == "thrown";
  }
  return false;
}

// Both sources the C++ run-time takes randomness from without a CPU
// instruction.
bool Randomness() {
  try {
    for (const char* source : {"getentropy", "arc4random"}) {
      std::random_device device(source);
      unsigned int all = 0;
      for (int i = 0; i < 4; ++i) all |= device();
      if (all == 0) return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool Threads() {
  static std::once_flag once;
  int calls = 0;
  std::call_once(once, [&] { ++calls; });
  std::call_once(once, [&] { ++calls; });
  int seen = 0;
  std::thread thread([&] {
    seen = per_thread;
    per_thread = 8;
  });
  thread.join();
  // Reference counts: atomic, unless the process is known to have one thread.
  auto shared = std::make_shared<int>(5);
  std::shared_ptr<int> copy = shared;
  const bool counted = shared.use_count() == 2;
  copy.reset();
  return calls == 1 && seen == 7 && per_thread == 7 && counted && shared.use_count() == 1;
}

#ifdef PLOVER_GLIBC_BASELINE
extern "C" int PloverThreadExitFallback(void (*destructor)(void*), void* object);
#endif

thread_local std::string per_thread_text = "main";

// The destructors of a thread's thread_local objects, as glibc runs them
// (2.18 and later) and as the baseline's own fallback runs them: at the
// thread's end, the last registered first.
bool ThreadExits() {
  static std::string ended;
  std::thread glibcs([] { per_thread_text = "thread"; });
  glibcs.join();
#ifdef PLOVER_GLIBC_BASELINE
  std::thread fallback([] {
    for (void* letter :
         {static_cast<void*>(const_cast<char*>("a")), static_cast<void*>(const_cast<char*>("b"))}) {
      PloverThreadExitFallback([](void* text) { ended += static_cast<const char*>(text); }, letter);
    }
  });
  fallback.join();
#else
  ended = "ba";  // a build without the baseline (sanitizers) has no fallback
#endif
  return per_thread_text == "main" && ended == "ba";
}

bool MemoryFile() {
  const int fd = memfd_create("probe", MFD_CLOEXEC);
  if (fd < 0) return false;
  struct stat facts {};
  const bool sized = write(fd, "abc", 3) == 3 && fstat(fd, &facts) == 0 && facts.st_size == 3;
  close(fd);
  return sized;
}

bool FileFacts(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "file";
  const std::filesystem::path link = folder / "link";
  FILE* out = std::fopen(file.c_str(), "w");
  if (out == nullptr || std::fputs("12345", out) < 0 || std::fclose(out) != 0) return false;
  std::error_code error;
  std::filesystem::create_symlink(file, link, error);
  struct stat through {};
  struct stat own {};
  return !error && stat(link.c_str(), &through) == 0 && through.st_size == 5 &&
         lstat(link.c_str(), &own) == 0 && S_ISLNK(own.st_mode) &&
         std::filesystem::file_size(link) == 5 && std::filesystem::is_symlink(link);
}

bool RenameWithoutReplacing(const std::filesystem::path& folder) {
  const std::filesystem::path from = folder / "from";
  const std::filesystem::path taken = folder / "file";
  FILE* out = std::fopen(from.c_str(), "w");
  if (out == nullptr || std::fclose(out) != 0) return false;
  const int refused =
      renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, taken.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
  // A kernel older than 3.15 has no renameat2: ENOSYS, as glibc would say.
  return refused == EEXIST || refused == ENOSYS;
}

bool Loader() {
  void* absent = dlopen("libplover-no-such-library.so", RTLD_NOW);
  const char* why = dlerror();
  void* libc = dlopen("libc.so.6", RTLD_NOW);
  auto* own_pid = libc ? reinterpret_cast<pid_t (*)()>(dlsym(libc, "getpid")) : nullptr;
  return absent == nullptr && why != nullptr && own_pid != nullptr && own_pid() == getpid();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: glibc_baseline_probe FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::pair<const char*, bool> checks[] = {
      {"constructors", constructed},
      {"exceptions", Unwinds()},
      {"randomness", Randomness()},
      {"threads", Threads()},
      {"thread-exits", ThreadExits()},
      {"memfd", MemoryFile()},
      {"stat", FileFacts(folder)},
      {"renameat2", RenameWithoutReplacing(folder)},
      {"dlopen", Loader()},
  };
  bool all = true;
  for (const auto& [name, held] : checks) {
    std::printf("%s %s\n", name, held ? "ok" : "FAILED");
    all = all && held;
  }
  return all ? 0 : 1;
}
