#include "host/exits.h"

#include <cstdio>
#include <cstdlib>

#include "host/rexx_boundary.h"
#include "platform/signals.h"
#include "platform/terminal_output.h"
#include "platform/text.h"
#include "rexx/error_line.h"

namespace host {
namespace {

constexpr char kStartExitName[] = "PLVINIT";
constexpr char kOutputExitName[] = "PLVSIO";
constexpr char kFunctionExitName[] = "PLVFNC";

// REGINA_OPTIONS as the user had it; nullopt when it was not set.
std::optional<std::string> g_user_options;

// Each thread runs a program of its own (a library's programs call one
// another on threads of their own), so what the exits know of the program
// is the thread's.

// The flag the interpreter traces for the command the CMD environment failed
// last (RXSUBCOM_ERROR or RXSUBCOM_FAILURE); 0 once that line is written or
// after a command that did not fail.
thread_local unsigned short g_failed_flags = 0;
thread_local std::string g_program_file;
thread_local std::string g_program_name;
// How the program made its last call of an external routine.
thread_local bool g_last_call_was_subroutine = false;

LONG APIENTRY StartExit(LONG function, LONG subfunction, PEXIT /*parameters*/) {
  if (function == RXINI && subfunction == RXINIEXT) {
    // The interpreter has installed its signal handlers again by now.
    platform::PutInterruptHandlersInFront();
    if (g_user_options) {
      setenv("REGINA_OPTIONS", g_user_options->c_str(), 1);
    } else {
      unsetenv("REGINA_OPTIONS");
    }
  }
  return RXEXIT_NOT_HANDLED;
}

// Writes the trace line of a failed command again, with the variable RC (set
// before the line is traced) in place of the flag. Matching the flag keeps a
// line of another environment, or one traced later, as the interpreter wrote
// it.
// The interpreter's exit handler type fixes the parameter's type.
LONG APIENTRY OutputExit(LONG function, LONG subfunction,
                         PEXIT parameters) {  // NOLINT(readability-non-const-parameter)
  if (function == RXSIO && (subfunction == RXSIOTRD || subfunction == RXSIODTR)) {
    // PULL or an interactive trace reads a line from the terminal: the
    // prompt written before must show first.
    std::fflush(stdout);
    platform::TerminalOutput::Get().Flush();
    return RXEXIT_NOT_HANDLED;
  }
  if (function != RXSIO || subfunction != RXSIOTRC) return RXEXIT_NOT_HANDLED;
  try {
    const auto* trace = reinterpret_cast<const RXSIOTRC_PARM*>(parameters);
    if (trace->rxsio_string.strptr == nullptr) return RXEXIT_NOT_HANDLED;
    const std::string_view text(trace->rxsio_string.strptr, trace->rxsio_string.strlength);
    if (!g_program_name.empty()) {
      if (const auto named = NameProgramInErrorLine(text, g_program_file, g_program_name)) {
        const std::string out = *named + "\n";
        std::fwrite(out.data(), 1, out.size(), stderr);
        return RXEXIT_HANDLED;
      }
    }
    if (g_failed_flags == 0) return RXEXIT_NOT_HANDLED;
    const auto line = ParseReturnCodeTraceLine(text);
    if (!line || line->rc != g_failed_flags) return RXEXIT_NOT_HANDLED;
    g_failed_flags = 0;
    const std::optional<std::string> rc = FetchVariable("RC");
    if (!rc) return RXEXIT_NOT_HANDLED;
    const std::string fixed = std::string(line->indent) + "+++ RC=" + *rc + " +++\n";
    std::fwrite(fixed.data(), 1, fixed.size(), stderr);
    return RXEXIT_HANDLED;
  } catch (...) {
    return RXEXIT_NOT_HANDLED;
  }
}

// Called before every call of an external routine; notes whether it is a
// CALL or a function call, which the routine's handler is not told.
// The interpreter's exit handler type fixes the parameter's type.
LONG APIENTRY FunctionExit(LONG function, LONG subfunction,
                           PEXIT parameters) {  // NOLINT(readability-non-const-parameter)
  if (function == RXFNC && subfunction == RXFNCCAL && parameters != nullptr) {
    g_last_call_was_subroutine =
        reinterpret_cast<const RXFNCCAL_PARM*>(parameters)->rxfnc_flags.rxffsub != 0;
  }
  return RXEXIT_NOT_HANDLED;
}

RXSYSEXIT g_exits[] = {
    {const_cast<char*>(kStartExitName), RXINI},
    {const_cast<char*>(kOutputExitName), RXSIO},
    {const_cast<char*>(kFunctionExitName), RXFNC},
    {nullptr, RXENDLST},
};
// The same without the function exit: only the programs of a library are
// called as external routines by this host.
RXSYSEXIT g_exits_without_calls[] = {
    {const_cast<char*>(kStartExitName), RXINI},
    {const_cast<char*>(kOutputExitName), RXSIO},
    {nullptr, RXENDLST},
};
// Set before any program runs on another thread.
bool g_calls_noted = false;

}  // namespace

void SetInterpreterOptions(std::string_view options) {
  std::string value(options);
  if (const char* old = std::getenv("REGINA_OPTIONS")) {
    g_user_options = old;
    if (*old) value = std::string(old) + " " + value;
  }
  setenv("REGINA_OPTIONS", value.c_str(), 1);
}

bool RegisterExits(std::string* error) {
  const std::pair<const char*, RexxExitHandler*> exits[] = {
      {kStartExitName, StartExit},
      {kOutputExitName, OutputExit},
      {kFunctionExitName, FunctionExit},
  };
  for (const auto& [name, handler] : exits) {
    const APIRET rc = RexxRegisterExitExe(name, handler, nullptr);
    if (rc != RXEXIT_OK) {
      *error = std::string("cannot register the system exit ") + name + " (code " +
               std::to_string(rc) + ")";
      return false;
    }
  }
  return true;
}

RXSYSEXIT* ProgramExits() { return g_calls_noted ? g_exits : g_exits_without_calls; }

void NoteHowRoutinesAreCalled() { g_calls_noted = true; }

bool LastCallWasSubroutine() { return g_last_call_was_subroutine; }

void NameProgramInErrors(std::string_view program_file, std::string_view name) {
  g_program_file = program_file;
  g_program_name = name;
}

std::optional<std::string> NameProgramInErrorLine(std::string_view line,
                                                  std::string_view program_file,
                                                  std::string_view name) {
  const std::optional<rexx::ErrorLine> error = rexx::ParseErrorLine(line);
  if (!error || error->file.empty() || error->file != program_file) return std::nullopt;
  return std::string(line.substr(0, error->file_end)) + " (program " + std::string(name) + ")" +
         std::string(line.substr(error->file_end));
}

void NoteCommandFlags(unsigned short flags) {
  g_failed_flags = (flags == RXSUBCOM_ERROR || flags == RXSUBCOM_FAILURE) ? flags : 0;
}

std::optional<ReturnCodeTraceLine> ParseReturnCodeTraceLine(std::string_view line) {
  constexpr std::string_view kHead = "+++ RC=";
  constexpr std::string_view kTail = " +++";
  const size_t at = line.find_first_not_of(' ');
  if (at == std::string_view::npos || line.substr(at, kHead.size()) != kHead) return std::nullopt;
  std::string_view number = line.substr(at + kHead.size());
  if (!number.ends_with(kTail)) return std::nullopt;
  number.remove_suffix(kTail.size());
  const bool negative = number.starts_with('-');
  if (negative) number.remove_prefix(1);
  if (number.empty() || number.size() > 9) return std::nullopt;
  const auto value = platform::ParseDecimal(number, 0, 999999999);
  if (!value) return std::nullopt;
  const long rc = static_cast<long>(*value);
  return ReturnCodeTraceLine{line.substr(0, at), negative ? -rc : rc};
}

}  // namespace host
