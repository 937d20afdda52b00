// Carries a program image to the REXX interpreter and the program's return
// code back to the process's exit status.
#ifndef LAUNCHER_INVOCATION_H_
#define LAUNCHER_INVOCATION_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rexx/api.h"

namespace launcher {

// The process's argument vector: element 0 is the launcher's own fully
// qualified file name, the rest are its arguments as the system split them.
using Arguments = std::vector<std::string>;

// A program as the container carries it.
struct Program {
  std::string image;                  // the tokenised form
  std::optional<std::string> source;  // its text, when ploverc kept it
  std::string name;                   // its name in a library; empty for a single program
};

// Joins the arguments meant for the program: from argument 1 in
// single-program mode, from argument 2 in library mode (argument 1 names the
// program). Every argument whose index is not 1 is preceded by one blank, so
// in library mode the string begins with a blank when anything follows the
// name. The string is not cut, however long.
std::string BuildArgumentString(const Arguments& args, bool library_mode);

// The exit status for a program that ended with the result string `result`
// (nullopt when it ended without one):
//  - no result, or an empty one: 0;
//  - a whole number in any REXX notation (blanks around it and after the
//    sign allowed, "1E+2" and "1.0E+2" are 100): its low byte, so 3 gives 3
//    and -1 gives 255; a non-zero number whose low byte is 0 (256, 65536,
//    -256, 1E+9 ...) gives 255, so that a failure never reads as success;
//  - anything else (a fraction, a word): 255.
int ExitStatusForResult(std::optional<std::string_view> result);

// The exit status for an untrapped REXX error `error_number` (RexxStart
// returned its negative): the low byte of that negative (error 41 gives
// 215), never 0.
int ExitStatusForRexxError(long error_number);

// The status when the interpreter refuses an image.
inline constexpr int kExitImageRefused = 1;

// What one RexxStart answered: `started` < 0 for an untrapped error (its
// number, negated), > 0 when the interpreter refused the image, 0 for a run;
// and the result string the program ended with, if any.
struct StartedRun {
  long started = 0;
  std::optional<std::string> result;
};

// Runs `program` once through RexxStart, the one way every image is started:
// the image with its source text when the container kept it, environment
// "CMD", the host's exits, `program_file` as the name PARSE SOURCE shows, and
// the `argc` arguments at `argv`, as a subroutine or as a function.
StartedRun StartImage(const Program& program, const std::string& program_file, long argc,
                      RXSTRING* argv, bool subroutine);

// Runs the image through RexxStart as a subroutine with environment "CMD",
// the host's exits and the joined arguments, with its source text when the container kept it
// (then SOURCELINE, TRACE and error messages show the program's lines);
// reports a refused image on standard error. Consumes the program (released
// after the run) and returns the exit status to end the process with.
int InvokeProgram(Program program, bool library_mode, const Arguments& args);

// InvokeProgram, then the orderly process end (exit(), which writes out what
// standard output still buffers). Never returns.
[[noreturn]] void RunProgramImage(Program program, bool library_mode, const Arguments& args);

}  // namespace launcher

#endif  // LAUNCHER_INVOCATION_H_
