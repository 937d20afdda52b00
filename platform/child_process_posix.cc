#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/descriptor.h"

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

bool ChildPipe::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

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

}  // namespace platform
