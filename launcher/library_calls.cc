#include "launcher/library_calls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "host/exits.h"
#include "host/rexx_api.h"
#include "host/rexx_boundary.h"
#include "host/screen.h"
#include "launcher/invocation.h"
#include "launcher/program_directory.h"
#include "launcher/tokenised_image.h"
#include "platform/ascii.h"
#include "platform/child_process.h"

namespace launcher {
namespace {

// What the handler needs; set once, before any program runs.
const Container* g_container = nullptr;
std::string g_program_file;
std::vector<std::string> g_names;

// The first program of that name whose image is whole, as the launcher's own
// lookup finds it.
std::optional<Program> FindProgram(std::string_view name) {
  for (size_t entry = 0; entry < g_names.size() && entry < 0xFFFF; ++entry) {
    if (!NamesEqual(g_names[entry], name)) continue;
    const auto id = static_cast<uint16_t>(entry + 1);
    std::optional<std::string> image = g_container->Load(id);
    if (!image) continue;
    return Program{std::move(*image), g_container->Load(id, ResourceKind::kSource), g_names[entry]};
  }
  return std::nullopt;
}

// The answer of the child: how RexxStart ended, whether there is a result,
// the result.
std::string EncodeAnswer(long started, const RXSTRING& result) {
  std::string answer = std::to_string(started) + (result.strptr ? "R" : "N") + "\n";
  if (result.strptr) answer.append(result.strptr, result.strlength);
  return answer;
}

// Runs `program` as a function with the caller's arguments, in the child.
int RunCalled(Program& program, ULONG argc, PRXSTRING argv, platform::ChildPipe& pipe) {
  host::NameProgramInErrors(g_program_file, program.name);
  RXSTRING instore[2];
  if (program.source) {
    MAKERXSTRING(instore[0], program.source->data(), program.source->size());
  } else {
    MAKERXSTRING(instore[0], nullptr, 0);
  }
  MAKERXSTRING(instore[1], program.image.data(), program.image.size());
  char environment[] = "CMD";
  short return_code = 0;
  RXSTRING result;
  MAKERXSTRING(result, nullptr, 0);
  const auto started = static_cast<long>(
      RexxStart(static_cast<LONG>(argc), argv, g_program_file.c_str(), instore, environment,
                RXFUNCTION, host::ProgramExits(), &return_code, &result));
  std::fflush(stdout);
  std::fflush(stderr);
  return pipe.Write(EncodeAnswer(started, result)) ? 0 : 1;
}

APIRET APIENTRY CallLibraryProgram(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ /*queue*/,
                                   PRXSTRING result) {
  try {
    std::optional<Program> program = FindProgram(name ? name : "");
    if (!program || !HasTokenisedImageFrame(program->image)) return host::kIncorrectCall;
    const platform::ChildOutcome outcome = platform::RunInChild(
        [&](platform::ChildPipe& pipe) { return RunCalled(*program, argc, argv, pipe); });
    // The callee wrote to the terminal; its cursor is no longer known.
    host::Screen::Get().NoteForeignOutput();
    std::fwrite(outcome.errors.data(), 1, outcome.errors.size(), stderr);
    if (!outcome.started || outcome.signal != 0 || outcome.exit_status != 0) {
      if (outcome.signal != 0) {
        std::fprintf(stderr, "plover: the library program %s ended by %s\n", program->name.c_str(),
                     platform::SignalText(outcome.signal).c_str());
      }
      return host::kIncorrectCall;
    }
    const size_t line_end = outcome.answer.find('\n');
    if (line_end == std::string::npos || line_end == 0) return host::kIncorrectCall;
    const long started = std::strtol(outcome.answer.c_str(), nullptr, 10);
    if (started < 0) {
      // An error the callee did not trap ends the whole run, as one in an
      // external routine does; the interpreter has said which.
      std::fflush(stdout);
      host::Screen::Get().ResetColours();
      std::exit(ExitStatusForRexxError(-started));
    }
    if (outcome.answer[line_end - 1] == 'N') {
      result->strptr = nullptr;  // no result: RESULT is dropped, a function call is error 44
      result->strlength = 0;
      return 0;
    }
    if (!host::SetResult(std::string_view(outcome.answer).substr(line_end + 1), result)) {
      return host::kIncorrectCall;
    }
    return 0;
  } catch (...) {
    return host::kIncorrectCall;
  }
}

}  // namespace

bool RegisterLibraryPrograms(const Container& container, const std::string& program_file,
                             std::string* error) {
  const std::optional<std::string> directory = container.Load(kProgramDirectoryId);
  if (!directory) return true;
  g_container = &container;
  g_program_file = program_file;
  g_names = DirectoryNames(*directory);
  std::vector<std::string> registered;
  for (const std::string& name : g_names) {
    std::string upper;
    for (const char c : name) upper += platform::AsciiUpper(c);
    if (upper.empty() ||
        std::find(registered.begin(), registered.end(), upper) != registered.end()) {
      continue;
    }
    registered.push_back(upper);
    const APIRET rc = RexxRegisterFunctionExe(upper.c_str(), CallLibraryProgram);
    if (rc == RXFUNC_DEFINED) continue;  // a function of the interpreter or a package wins
    if (rc != RXFUNC_OK) {
      *error = "cannot register the library program " + name + " (code " + std::to_string(rc) + ")";
      return false;
    }
  }
  return true;
}

}  // namespace launcher
