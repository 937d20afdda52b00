// Processes the project starts and the state it starts in: a piece of the program
// run in a child of its own, a command line run through the shell, what a child's
// wait status means as a number, and the three standard descriptors opened when
// the process was started without them.
#ifndef PLATFORM_PROCESSES_H_
#define PLATFORM_PROCESSES_H_

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Running a piece of the program in a child process of its own, so that
// nothing it does (a crash included) can take the caller down: the child's
// answer comes back through a pipe, with what it wrote to standard error and
// how it ended.

// The child's end of the pipe that carries its answer.
class ChildPipe {
 public:
  explicit ChildPipe(int fd) : fd_(fd) {}
  // Writes all of `bytes`; false when the parent is gone or the write fails.
  bool Write(std::string_view bytes) const;

 private:
  int fd_;
};

struct ChildOutcome {
  bool started = false;  // false: no child could be made
  int error = 0;         // errno of the failed start
  std::string answer;    // what the body wrote to its pipe
  std::string errors;    // what the child wrote to standard error
  int exit_status = -1;  // the body's return value, when the child exited
  int signal = 0;        // the signal that ended the child; 0 when it exited
};

// Runs `body` in a forked copy of the process, with its standard error on a
// pipe and the default action for SIGPIPE and the crash signals (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT), and waits for it. The child ends with _exit(body's return
// value), so it never runs the parent's exit handlers or writes out its stdio buffers (flushed
// before the fork). REQUIRES: the process has one thread.
ChildOutcome RunInChild(const std::function<int(ChildPipe& pipe)>& body);

// The description of a signal number, such as "Segmentation fault".
std::string SignalText(int signo);

// Running one command line through the system shell.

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

// What the status of a child that ended (as waitpid reports it) means as a
// number: its exit status, or 128 + the signal's number when a signal ended
// it, as a shell reports it in $?.

// -1 when `wait_status` says the child has not ended (stopped or continued).
int DecodeWaitStatus(int wait_status);

// The three standard descriptors of a process that was started with one of
// them closed: whatever the process opens first would otherwise become
// standard input, output or error (a program reading its input would read
// the executable, its output would land in a file it opened).

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed.
// REQUIRES: called before the process opens anything. Returns false when
// one cannot be opened; the caller should then end without a message, since
// standard error may be the one missing.
bool EnsureStandardDescriptors();

// This process's id: what tells the process that opened something from a
// child it forked since.
long OwnProcessId();

// Calls `handler` in every child this process forks from now on, right after
// the fork, while the child has the one thread that forked.
void CallInForkedChildren(void (*handler)());

}  // namespace platform

#endif  // PLATFORM_PROCESSES_H_
