#include "platform/terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/cursor_reply.h"
#include "platform/tty.h"

namespace platform {
namespace {

// Set by the handler of SIGWINCH and SIGCONT, taken by MayHaveChanged().
volatile sig_atomic_t g_terminal_changed = 1;

void NoteTerminalChange(int) { g_terminal_changed = 1; }

// Watches both signals when no one else handles them. A handler that only
// sets a flag, restarting interrupted calls, changes nothing else the
// process does; SIGCONT still continues the process.
bool WatchTerminalChanges() {
  for (int signo : {SIGWINCH, SIGCONT}) {
    struct sigaction current {};
    if (sigaction(signo, nullptr, &current) != 0) return false;
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) return false;
  }
  struct sigaction ours {};
  ours.sa_handler = NoteTerminalChange;
  ours.sa_flags = SA_RESTART;
  sigemptyset(&ours.sa_mask);
  for (int signo : {SIGWINCH, SIGCONT}) {
    if (sigaction(signo, &ours, nullptr) != 0) return false;
  }
  return true;
}

class PosixTerminal final : public Terminal {
 public:
  bool available() const override { return Tty::Get().available(); }

  std::optional<ScreenSize> Size() override {
    if (!available()) return std::nullopt;
    winsize size{};
    if (ioctl(Tty::Get().fd(), TIOCGWINSZ, &size) != 0) return std::nullopt;
    return ScreenSize{size.ws_row, size.ws_col};
  }

  bool LineFeedReturns() override {
    termios mode{};
    if (!available() || tcgetattr(Tty::Get().fd(), &mode) != 0) return true;
    return (mode.c_oflag & OPOST) && (mode.c_oflag & ONLCR);
  }

  bool MayHaveChanged() override {
    static const bool watched = WatchTerminalChanges();
    if (!watched) return true;
    const bool changed = g_terminal_changed != 0;
    g_terminal_changed = 0;
    return changed;
  }

  void Write(std::string_view bytes) override { Tty::Get().Write(bytes); }

  QueryOutcome QueryCursor(std::chrono::milliseconds timeout, CursorPosition* position) override {
    if (!available()) return QueryOutcome::kCannotAsk;
    const int fd = Tty::Get().fd();
    // Changing the terminal mode from a background job would stop the process.
    if (tcgetpgrp(fd) != getpgrp()) return QueryOutcome::kCannotAsk;
    RawMode raw(fd);
    if (!raw.active()) return QueryOutcome::kCannotAsk;
    if (!Tty::Get().Write(CursorQuerySequence())) return QueryOutcome::kCannotAsk;

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string pending;
    while (true) {
      // Bytes before the reply (keys typed meanwhile) are dropped one at a time.
      while (!pending.empty()) {
        const CursorReply reply = ParseCursorReply(pending);
        if (reply.status == CursorReply::Status::kParsed) {
          *position = reply.position;
          return QueryOutcome::kAnswered;
        }
        if (reply.status == CursorReply::Status::kNeedMore) break;
        pending.erase(0, 1);
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return QueryOutcome::kNoAnswer;
      char buffer[64];
      const int n = Tty::Get().Read(buffer, sizeof buffer, left);
      if (n <= 0) return QueryOutcome::kNoAnswer;
      pending.append(buffer, static_cast<size_t>(n));
    }
  }
};

}  // namespace

Terminal& SystemTerminal() {
  static PosixTerminal* const terminal = new PosixTerminal;  // used until the process ends
  return *terminal;
}

}  // namespace platform
