#include "platform/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/signals.h"
#include "platform/terminal_output.h"

namespace platform {

namespace {

// Makes a close-on-exec pipe; errno when it fails.
int MakePipe(Descriptor* read_end, Descriptor* write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  read_end->Reset(fds[0]);
  write_end->Reset(fds[1]);
  return 0;
}

}  // namespace

bool ChildPipe::Write(std::string_view bytes) const { return !WriteAll(fd_, bytes); }

ChildOutcome RunInChild(const std::function<int(ChildPipe& pipe)>& body) {
  ChildOutcome outcome;
  Descriptor answer_read, answer_write, errors_read, errors_write;
  outcome.error = MakePipe(&answer_read, &answer_write);
  if (outcome.error == 0) outcome.error = MakePipe(&errors_read, &errors_write);
  if (outcome.error != 0) return outcome;

  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) {
    outcome.error = errno;
    return outcome;
  }
  if (child == 0) {
    // A parent that stops reading ends the child, as it would a filter; a
    // crash ends it with its signal, whoever had installed a handler for it.
    for (int signo : {SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(signo, SIG_DFL);
    int status = 127;
    if (dup2(errors_write.get(), STDERR_FILENO) >= 0) {
      ChildPipe pipe(answer_write.get());
      status = body(pipe);
    }
    std::fflush(stderr);
    _exit(status);
  }
  outcome.started = true;
  answer_write.Reset();
  errors_write.Reset();

  // Both pipes at once: either may hold more than a pipe's buffer.
  pollfd fds[2] = {{answer_read.get(), POLLIN, 0}, {errors_read.get(), POLLIN, 0}};
  std::string* into[2] = {&outcome.answer, &outcome.errors};
  int open_pipes = 2;
  while (open_pipes > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[k].fd = -1;
        --open_pipes;
        continue;
      }
      into[k]->append(buffer, static_cast<size_t>(n));
    }
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return outcome;
  }
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

std::string SignalText(int signo) {
  const char* text = strsignal(signo);
  return text ? text : "signal " + std::to_string(signo);
}

namespace {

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
  Descriptor output_read, output_write;
  if (output != nullptr) {
    outcome.error = MakePipe(&output_read, &output_write);
    if (outcome.error != 0) return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output != nullptr)
    posix_spawn_file_actions_adddup2(&actions, output_write.get(), STDOUT_FILENO);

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
  // The command's output comes after everything written before it. (A fork
  // does this itself, terminal_output.h; a spawn runs no fork handlers.)
  TerminalOutput::Get().Flush();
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
    output_write.Reset();
    ReadToEnd(output_read.get(), output);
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

int DecodeWaitStatus(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

bool EnsureStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, since the ones below are open.
    Descriptor opened(open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY));
    if (!opened.valid()) return false;
    if (opened.get() == fd) {
      opened.release();  // it is the standard descriptor now
    } else if (dup2(opened.get(), fd) < 0) {
      return false;
    }
  }
  return true;
}

long OwnProcessId() { return static_cast<long>(getpid()); }

void CallInForkedChildren(void (*handler)()) { pthread_atfork(nullptr, nullptr, handler); }

}  // namespace platform
