#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/cursor_reply.h"
#include "platform/tty.h"

namespace platform {
namespace {

// How long the size and mode read last are taken as they are. A signal
// handler for SIGWINCH and SIGCONT would tell a change at once, but it also
// cuts short every sleep of the program's own (SysSleep and the like), and
// commands would start with it in place until their exec.
constexpr std::chrono::milliseconds kRecheckAfter{50};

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
    const auto now = std::chrono::steady_clock::now();
    if (checked_ && now - last_check_ < kRecheckAfter) return false;
    checked_ = true;
    last_check_ = now;
    return true;
  }

  void Write(std::string_view bytes) override { Tty::Get().Write(bytes); }
  void Flush() override { Tty::Get().Flush(); }

  QueryOutcome QueryCursor(std::chrono::milliseconds timeout, CursorPosition* position) override {
    if (!available()) return QueryOutcome::kCannotAsk;
    const int fd = Tty::Get().fd();
    // Changing the terminal mode from a background job would stop the process.
    if (tcgetpgrp(fd) != getpgrp()) return QueryOutcome::kCannotAsk;
    RawMode raw(fd);
    if (!raw.active()) return QueryOutcome::kCannotAsk;
    if (!Tty::Get().WriteNow(CursorQuerySequence())) return QueryOutcome::kCannotAsk;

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

 private:
  bool checked_ = false;
  std::chrono::steady_clock::time_point last_check_;
};

}  // namespace

Terminal& SystemTerminal() {
  static PosixTerminal* const terminal = new PosixTerminal;  // used until the process ends
  return *terminal;
}

}  // namespace platform
