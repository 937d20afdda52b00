#include "platform/shell_command.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process_status.h"
#include "platform/signals.h"

extern char** environ;

namespace platform {

ShellOutcome RunShellCommand(const std::string& command, const char* shell) {
  ShellOutcome outcome;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signo : InterruptSignals()) sigaddset(&defaults, signo);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &no_mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  char arg0[] = "sh";
  char arg1[] = "-c";
  char* argv[] = {arg0, arg1, const_cast<char*>(command.c_str()), nullptr};
  pid_t child = -1;
  const int error = posix_spawn(&child, shell, nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    outcome.error = error;
    return outcome;
  }
  outcome.started = true;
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

}  // namespace platform
