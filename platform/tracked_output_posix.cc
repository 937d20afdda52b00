#include "platform/tracked_output.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "platform/files.h"
#include "platform/terminal_output.h"
#include "platform/tty.h"

namespace platform {
namespace {

struct TrackedDescriptor {
  int fd;
  OutputObserver observer;
  // Through the terminal's holder (terminal_output.h), which writes to the
  // controlling terminal through /dev/tty: false when that cannot be opened.
  bool via_holder = false;
  // Standard error's bytes are never held: they go out at once, after
  // what is held before them.
  bool held = false;
};

ssize_t WriteTracked(void* cookie, const char* bytes, size_t size) {
  auto* target = static_cast<TrackedDescriptor*>(cookie);
  const std::string_view piece(bytes, size);
  if (target->via_holder && target->held && TerminalOutput::Get().Hold(piece)) {
    target->observer(piece);
    return static_cast<ssize_t>(size);
  }
  std::optional<size_t> written;
  if (target->via_holder && !target->held) written = TerminalOutput::Get().WriteNow(piece);
  size_t done = 0;
  if (written) {
    done = *written;
  } else {
    WriteAll(target->fd, piece, &done);
  }
  // What reached the terminal, also before a write that failed.
  if (done > 0) target->observer(std::string_view(bytes, done));
  return done > 0 || size == 0 ? static_cast<ssize_t>(done) : -1;
}

// True when `fd` is the controlling terminal itself, the one the screen
// functions draw on; another terminal's output does not move that cursor.
bool IsControllingTerminal(int fd) { return isatty(fd) && tcgetpgrp(fd) != -1; }

// Swaps `*stream` for a tracked stream over the same descriptor. The old
// stream stays open (nothing was written to it) so the descriptor does too.
bool Track(FILE** stream, TrackedDescriptor* target, int buffering) {
  cookie_io_functions_t functions{};
  functions.write = WriteTracked;
  FILE* tracked = fopencookie(target, "w", functions);
  if (tracked == nullptr) return false;
  setvbuf(tracked, nullptr, buffering, buffering == _IONBF ? 0 : BUFSIZ);
  *stream = tracked;
  return true;
}

}  // namespace

void SetUpStandardStreams(OutputObserver observer) {
  static TrackedDescriptor out{STDOUT_FILENO, nullptr};
  static TrackedDescriptor err{STDERR_FILENO, nullptr};
  static char full_buffer[4096];
  out.observer = err.observer = observer;
  out.held = true;

  if (!isatty(STDOUT_FILENO)) {
    setvbuf(stdout, full_buffer, _IOFBF, sizeof full_buffer);
  } else if (!IsControllingTerminal(STDOUT_FILENO) || !Track(&stdout, &out, _IOLBF)) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
  } else {
    out.via_holder = Tty::Get().available();
  }
  if (IsControllingTerminal(STDERR_FILENO) && Track(&stderr, &err, _IONBF)) {
    err.via_holder = Tty::Get().available();
  }
  // Made now, not at a first write that may come as the process ends: its
  // end at exit() is set up when it is made.
  if (out.via_holder || err.via_holder) TerminalOutput::Get();
}

}  // namespace platform
