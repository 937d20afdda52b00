// Running a piece of the program in a child process of its own, so that
// nothing it does (a crash included) can take the caller down: the child's
// answer comes back through a pipe, with what it wrote to standard error and
// how it ended.
#ifndef PLATFORM_CHILD_PROCESS_H_
#define PLATFORM_CHILD_PROCESS_H_

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The child's end of the pipe that carries its answer.
class ChildPipe {
 public:
  explicit ChildPipe(int fd) : fd_(fd) {}
  // Writes all of `bytes`; false when the parent is gone or the write fails.
  bool Write(std::string_view bytes);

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

}  // namespace platform

#endif  // PLATFORM_CHILD_PROCESS_H_
