// Running one command line through the system shell.
#ifndef PLATFORM_SHELL_COMMAND_H_
#define PLATFORM_SHELL_COMMAND_H_

#include <string>

namespace platform {

struct ShellOutcome {
  bool started = false;  // false: the shell could not be started at all
  int error = 0;         // errno of the failed start
  int status = 0;        // the exit status; 128 + the signal's number when one ended it
};

// Runs `command` with `shell` -c and waits for it. The shell gets the process's
// standard streams and the default action for the signals the interpreter
// catches. REQUIRES: `command` holds no NUL byte.
ShellOutcome RunShellCommand(const std::string& command, const char* shell = "/bin/sh");

// RunShellCommand with the command's standard output appended to *output
// instead of going to the process's own (its standard error is not taken).
// Waits for the command's end after its output ends.
ShellOutcome RunShellCommandCapturingOutput(const std::string& command, std::string* output,
                                            const char* shell = "/bin/sh");

}  // namespace platform

#endif  // PLATFORM_SHELL_COMMAND_H_
