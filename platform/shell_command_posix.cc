#include "platform/shell_command.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/process_status.h"
#include "platform/signals.h"

extern char** environ;

namespace platform {
namespace {

// Both ends of a pipe, closed when they go out of scope.
class Pipe {
 public:
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read_ = fds[0];
      write_ = fds[1];
    } else {
      error_ = errno;
    }
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int error() const { return error_; }
  int read_end() const { return read_; }
  int write_end() const { return write_; }
  void CloseRead() {
    if (read_ >= 0) close(read_);
    read_ = -1;
  }
  void CloseWrite() {
    if (write_ >= 0) close(write_);
    write_ = -1;
  }

 private:
  int read_ = -1;
  int write_ = -1;
  int error_ = 0;
};

// Every descriptor above standard error closes when a command starts, so that
// a command sees only 0, 1 and 2, as under the interpreter's own command:
// ours, the interpreter's streams and those the launcher was started with.
void CloseOnExecAboveStandardError() {
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  // Kernels before 5.11: each open descriptor by name.
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) return;
  const int own = dirfd(listing);
  while (const dirent* entry = readdir(listing)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd <= 2 || fd == own) continue;
    const int flags = fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0) fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  closedir(listing);
}

// Runs the command; with `output`, its standard output goes into *output
// instead of the process's own.
ShellOutcome Run(const std::string& command, const char* shell, std::string* output) {
  ShellOutcome outcome;
  Pipe pipe;
  if (output != nullptr && pipe.error() != 0) {
    outcome.error = pipe.error();
    return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output != nullptr)
    posix_spawn_file_actions_adddup2(&actions, pipe.write_end(), STDOUT_FILENO);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signo : InterruptSignals()) sigaddset(&defaults, signo);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &no_mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  char arg0[] = "sh";
  char arg1[] = "-c";
  char* argv[] = {arg0, arg1, const_cast<char*>(command.c_str()), nullptr};
  pid_t child = -1;
  CloseOnExecAboveStandardError();
  const int error = posix_spawn(&child, shell, &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    outcome.error = error;
    return outcome;
  }
  outcome.started = true;
  if (output != nullptr) {
    // Read to the end before waiting: the output may be more than a pipe holds.
    pipe.CloseWrite();
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(pipe.read_end(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      output->append(buffer, static_cast<size_t>(n));
    }
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      outcome.status = -1;
      return outcome;
    }
  }
  outcome.status = DecodeWaitStatus(status);
  return outcome;
}

}  // namespace

ShellOutcome RunShellCommand(const std::string& command, const char* shell) {
  return Run(command, shell, nullptr);
}

ShellOutcome RunShellCommandCapturingOutput(const std::string& command, std::string* output,
                                            const char* shell) {
  return Run(command, shell, output);
}

}  // namespace platform
