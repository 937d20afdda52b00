// The system exits every program runs with: the interpreter's options kept
// out of the program's environment, the trace of a failed command showing
// the command's return code, and how an external routine was called.
#ifndef HOST_EXITS_H_
#define HOST_EXITS_H_

#include <optional>
#include <string>
#include <string_view>

#include "rexx/api.h"

namespace host {

// Sets REGINA_OPTIONS to `options` (after the user's own value, when there is
// one) for the interpreter only: the interpreter reads it when a program
// starts, and the start exit then puts back what the user had, so that the
// program, and every command it runs, sees the user's environment.
void SetInterpreterOptions(std::string_view options);

// Registers the exits of ProgramExits(). Returns false and says why in *error.
bool RegisterExits(std::string* error);

// The exit list to pass to RexxStart; RegisterExits must have succeeded on
// the calling thread (the interpreter keeps its registrations per thread).
RXSYSEXIT* ProgramExits();

// From now on the programs run with the function exit, so that
// LastCallWasSubroutine answers. Without it the interpreter calls no exit
// before an external routine: each call of a package function costs it
// about 60 instructions less. REQUIRES: called before the first RexxStart
// of every thread that needs the answer.
void NoteHowRoutinesAreCalled();

// True when the last external routine the program of this thread called was
// called by CALL, false for a function call (`name()`). A function handler
// asks this first, before it runs anything itself; NoteHowRoutinesAreCalled
// must have come first.
bool LastCallWasSubroutine();

// Makes the interpreter's error messages name the program inside a library:
// "Error 41 running "/bin/tools", line 2: ..." becomes
// "Error 41 running "/bin/tools" (program sum), line 2: ...", where
// `program_file` is the name the program runs under and `name` its name in
// the library. An empty `name` leaves the messages as they are. It holds for
// the programs the calling thread runs.
void NameProgramInErrors(std::string_view program_file, std::string_view name);

// The error line with the program's name, or nullopt when `line` is no error
// message about `program_file`.
std::optional<std::string> NameProgramInErrorLine(std::string_view line,
                                                  std::string_view program_file,
                                                  std::string_view name);

// Tells the trace exit how the CMD environment ended its last command: the
// interpreter traces a failed command with the condition's flag (1 for ERROR,
// 2 for FAILURE) where the return code belongs.
void NoteCommandFlags(unsigned short flags);

// The trace line "+++ RC=n +++" behind its indentation: the blanks and n.
// nullopt for every other line.
struct ReturnCodeTraceLine {
  std::string_view indent;
  long rc = 0;
};
std::optional<ReturnCodeTraceLine> ParseReturnCodeTraceLine(std::string_view line);

}  // namespace host

#endif  // HOST_EXITS_H_
