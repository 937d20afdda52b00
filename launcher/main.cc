// plover: runs the REXX program carried in its own executable file, or one of
// the programs of the library it carries.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "container/container_file.h"
#include "container/container_listing.h"
#include "host/exits.h"
#include "host/interpreter.h"
#include "launcher/dispatch.h"
#include "launcher/included_files.h"
#include "launcher/interpreter_loading.h"
#include "launcher/library_calls.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/processes.h"
#include "platform/signals.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  // Before anything is opened, so that nothing of ours becomes standard input.
  if (!platform::EnsureStandardDescriptors()) return 127;
  platform::KeepFreedHeapMemory();
  const container::Container container =
      container::OpenContainerFile(platform::OwnExecutableFile());
  std::string error;
  if (!launcher::LoadInterpreter(container, platform::OwnExecutableFile().string(), &error) ||
      !host::PrepareHost(&error)) {
    std::fprintf(stderr, "plover: %s\n", error.c_str());
    return 1;
  }
  platform::TakeOverInterpreterSignals();
  launcher::Arguments args(argv, argv + argc);
  if (args.empty()) args.emplace_back();
  // Element 0 is the running executable as the system records it, not the
  // name typed: a symlink or a relative path is resolved.
  if (const auto own = platform::OwnExecutablePath()) args[0] = own->string();

  switch (container.status()) {
    case container::Container::Status::kUnreadable:
      // The executable is read through /proc, which only a bare chroot lacks.
      std::fprintf(
          stderr, "plover: cannot read its own executable: %s%s\n",
          platform::ErrorText(container.open_error() ? container.open_error() : EIO).c_str(),
          container.open_error() == ENOENT ? " (is /proc mounted?)" : "");
      std::exit(launcher::kExitInvalidProgram);
    case container::Container::Status::kNoPayload:
      std::fprintf(stderr, "plover: no program container (was the file stripped?)\n");
      std::exit(launcher::kExitInvalidProgram);
    case container::Container::Status::kValid:
    case container::Container::Status::kInvalid:
      break;  // an invalid one has no resources: the dispatch says so
  }
  const bool empty =
      container.status() == container::Container::Status::kValid && container.entries().empty();
  // The dispatch's message alone would read as a damaged program.
  if (empty) std::fprintf(stderr, "plover: the program container is empty (it holds no program)\n");
  // The files it carries for its programs, found when a program first asks.
  host::ProvideIncludedFiles(platform::OwnExecutableFile().string(),
                             [&container] { return launcher::IncludedFilesOf(container); });
  // What it carries, asked for through the environment so that no argument a
  // program may take as its own is ever intercepted.
  if (const char* info = std::getenv("PLOVER_INFO");
      info != nullptr && *info != '\0' &&
      container.status() == container::Container::Status::kValid) {
    std::fputs(container::DescribeContainer(container).c_str(), stdout);
    std::exit(!empty && container::AllResourcesIntact(container) ? 0
                                                                 : launcher::kExitInvalidProgram);
  }
  const std::optional<int> status = launcher::DispatchProgram(
      args, container, launcher::SystemConsole(),
      [&container](launcher::Program program, bool library_mode,
                   const launcher::Arguments& program_args) {
        if (library_mode) {
          std::string why;
          if (!launcher::RegisterLibraryPrograms(container, program_args[0], &why)) {
            std::fprintf(stderr, "plover: %s\n", why.c_str());
          }
          host::NameProgramInErrors(program_args[0], program.name);
        }
        platform::HandSignalsToInterpreter();
        launcher::RunProgramImage(std::move(program), library_mode, program_args);
      });
  if (status) std::exit(*status);
  launcher::WriteLine(launcher::kInvalidProgramMessage);
  std::exit(launcher::kExitInvalidProgram);
}
