#include "launcher/library_calls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "container/program_directory.h"
#include "container/tokenised_image.h"
#include "host/data_queue.h"
#include "host/exits.h"
#include "host/interpreter.h"
#include "host/rexx_boundary.h"
#include "host/screen.h"
#include "launcher/invocation.h"
#include "launcher/ready_instances.h"
#include "platform/signals.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "rexx/api.h"

namespace launcher {
namespace {

// What the handler needs; set once, before any program runs.
const container::Container* g_container = nullptr;
std::string g_program_file;
std::vector<std::string> g_names;
std::vector<std::string> g_registered;  // upper case, each once

// The programs called so far, by their upper-case name, loaded and checked
// once.
std::mutex g_loaded_mutex;
std::map<std::string, Program> g_loaded;

std::string Upper(std::string_view name) {
  std::string upper;
  for (const char c : name) upper += platform::AsciiUpper(c);
  return upper;
}

// The first program of that name whose image is whole, as the launcher's own
// lookup finds it; nullptr when there is none, with what is wrong in
// *problem when a program of that name is there (empty when none is).
const Program* FindProgram(std::string_view name, std::string* problem) {
  const std::string key = Upper(name);
  const std::lock_guard lock(g_loaded_mutex);
  if (const auto found = g_loaded.find(key); found != g_loaded.end()) return &found->second;
  std::string named;
  for (const uint16_t id : container::ImagesNamed(g_names, name)) {
    named = *container::NameOfImage(g_names, id);
    std::optional<std::string> image = g_container->Load(id);
    if (!image) continue;
    if (!container::HasTokenisedImageFrame(*image)) {
      *problem =
          "the library program " + named + " cannot run: its image is not a tokenised REXX program";
      continue;
    }
    Program program{std::move(*image), g_container->Load(id, container::ResourceKind::kSource),
                    named};
    return &g_loaded.emplace(key, std::move(program)).first->second;
  }
  if (!named.empty() && problem->empty()) {
    *problem = "the library program " + named + " cannot run: its image is damaged";
  }
  return nullptr;
}

// One call, as the caller's thread hands it to an instance.
struct Call {
  const Program* program = nullptr;
  ULONG argc = 0;
  PRXSTRING argv = nullptr;  // the caller's; it waits until the call ends
  bool subroutine = false;
  std::vector<std::string> queue;  // the caller's lines in, what is left out
  long started = 0;                // RexxStart's answer: < 0 an untrapped error
  std::optional<std::string> result;
};

// Runs the call on the instance's thread.
void RunCall(Call& call) {
  const Program& program = *call.program;
  host::NameProgramInErrors(g_program_file, program.name);
  host::AddToQueue("SESSION", call.queue, /*lifo=*/false);
  {
    const platform::InterruptsOnThisThread accepted(
        platform::InterruptsOnThisThread::Choice::kAccepted);
    StartedRun run = StartImage(program, g_program_file, static_cast<long>(call.argc), call.argv,
                                call.subroutine);
    call.started = run.started;
    call.result = std::move(run.result);
  }
  call.queue = host::TakeQueue("SESSION");
}

APIRET APIENTRY CallLibraryProgram(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ /*queue*/,
                                   PRXSTRING result) {
  try {
    Call call;
    call.subroutine = host::LastCallWasSubroutine();
    std::string problem;
    call.program = FindProgram(name ? name : "", &problem);
    if (call.program == nullptr) {
      if (!problem.empty()) {
        std::fprintf(stderr, "plover: %s\n", problem.c_str());
      }
      return host::kIncorrectCall;
    }
    call.argc = argc;
    call.argv = argv;
    const std::string caller_queue = host::CurrentQueue();
    call.queue = host::TakeQueue(caller_queue);
    std::string error;
    const bool ran = RunOnReadyInstance([&call] { RunCall(call); }, &error);
    host::AddToQueue(caller_queue, call.queue, /*lifo=*/false);
    if (!ran) {
      std::fprintf(stderr, "plover: cannot run the library program %s: %s\n",
                   call.program->name.c_str(), error.c_str());
      return host::kIncorrectCall;
    }
    if (call.started < 0) {
      // An error the callee did not trap ends the whole run, as one in an
      // external routine does; the interpreter has said which.
      std::fflush(stdout);
      if (host::Screen* screen = host::Screen::IfMade()) screen->ResetColours();
      std::exit(ExitStatusForRexxError(-call.started));
    }
    if (call.started > 0) {
      std::fprintf(stderr,
                   "plover: the REXX interpreter refused the library program %s (code %ld)\n",
                   call.program->name.c_str(), call.started);
      return host::kIncorrectCall;
    }
    if (!call.result) {
      result->strptr = nullptr;  // no result: RESULT is dropped, a function call is error 44
      result->strlength = 0;
      return 0;
    }
    return host::SetResult(*call.result, result) ? 0 : host::kIncorrectCall;
  } catch (...) {
    return host::kIncorrectCall;
  }
}

// Readies a new instance's thread as the launcher's own was readied.
bool PrepareInstance(std::string* error) {
  if (!host::PrepareInstance(error)) return false;
  for (const std::string& name : g_registered) {
    const APIRET rc = RexxRegisterFunctionExe(name.c_str(), CallLibraryProgram);
    if (rc != RXFUNC_OK && rc != RXFUNC_DEFINED) {
      *error = "cannot register the library program " + name + " (code " + std::to_string(rc) + ")";
      return false;
    }
  }
  // The interpreter may install its signal handlers again for a new thread.
  platform::HandSignalsToInterpreter();
  return true;
}

}  // namespace

bool RegisterLibraryPrograms(const container::Container& container, const std::string& program_file,
                             std::string* error) {
  const std::optional<std::string> directory = container.Load(container::kProgramDirectoryId);
  if (!directory) return true;
  g_container = &container;
  g_program_file = program_file;
  g_names = container::DirectoryNames(*directory);
  for (const std::string& name : g_names) {
    const std::string upper = Upper(name);
    if (upper.empty() ||
        std::find(g_registered.begin(), g_registered.end(), upper) != g_registered.end()) {
      continue;
    }
    const APIRET rc = RexxRegisterFunctionExe(upper.c_str(), CallLibraryProgram);
    if (rc == RXFUNC_DEFINED) continue;  // a function of the interpreter or a package wins
    if (rc != RXFUNC_OK) {
      *error = "cannot register the library program " + name + " (code " + std::to_string(rc) + ")";
      return false;
    }
    g_registered.push_back(upper);
  }
  host::NoteHowRoutinesAreCalled();
  SetInstancePreparation(PrepareInstance);
  return true;
}

}  // namespace launcher
