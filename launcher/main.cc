// plover: runs the REXX program carried in its own executable file, or one of
// the programs of the library it carries.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/interpreter.h"
#include "launcher/container_file.h"
#include "launcher/dispatch.h"
#include "platform/self_path.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  std::string error;
  if (!host::PrepareHost(&error)) {
    std::fprintf(stderr, "plover: %s\n", error.c_str());
    return 1;
  }
  platform::TakeOverInterpreterSignals();
  launcher::Arguments args(argv, argv + argc);
  if (args.empty()) args.emplace_back();
  // Element 0 is the running executable as the system records it, not the
  // name typed: a symlink or a relative path is resolved.
  if (const auto own = platform::OwnExecutablePath()) args[0] = own->string();

  const launcher::Container container = launcher::OpenContainerFile(platform::OwnExecutableFile());
  const std::optional<int> status = launcher::DispatchProgram(
      args, container, launcher::SystemConsole(),
      [](std::string image, bool library_mode, const launcher::Arguments& program_args) {
        platform::HandSignalsToInterpreter();
        launcher::RunProgramImage(std::move(image), library_mode, program_args);
      });
  if (status) std::exit(*status);
  launcher::WriteLine(launcher::kInvalidProgramMessage);
  std::exit(launcher::kExitInvalidProgram);
}
