// plover: runs the REXX program carried in its own executable file, or one of
// the programs of the library it carries.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "launcher/dispatch.h"
#include "launcher/interrupts.h"
#include "platform/host.h"

namespace {

// The running executable as the system records it, not the name typed: a
// symlink or a relative path is resolved.
std::string OwnExecutablePath(const char* typed) {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return typed ? typed : "";
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!platform::PrepareHost(&error)) {
    std::fprintf(stderr, "plover: %s\n", error.c_str());
    return 1;
  }
  launcher::SetAsideInterpreterSignals();
  launcher::Arguments args(argv, argv + argc);
  if (args.empty()) args.emplace_back();
  args[0] = OwnExecutablePath(argc > 0 ? argv[0] : nullptr);

  const launcher::Container container = launcher::Container::OpenFile("/proc/self/exe");
  std::optional<int> status = launcher::DispatchProgram(
      args, container, launcher::SystemConsole(),
      [](std::string image, bool library_mode, const launcher::Arguments& program_args) -> int {
        launcher::PutBackInterpreterSignals();
        launcher::RunProgramImage(std::move(image), library_mode, program_args);
      });
  if (status) std::exit(*status);
  launcher::WriteLine(launcher::kInvalidProgramMessage);
  std::exit(launcher::kExitInvalidProgram);
}
