// The terminal behind /dev/tty as the function packages need it: its size, its
// output mode, raw writes, and the cursor-position query. Everything that
// touches termios or ioctl lives behind this interface (terminal_posix.cc), so
// the code above it can be tested with a fake.
#ifndef PLATFORM_TERMINAL_H_
#define PLATFORM_TERMINAL_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct ScreenSize {
  int rows = 0;
  int cols = 0;
  bool operator==(const ScreenSize&) const = default;
};

// 1-based, as terminals count.
struct CursorPosition {
  int row = 1;
  int col = 1;
  bool operator==(const CursorPosition&) const = default;
};

// The size a program sees when there is no terminal to ask.
inline constexpr ScreenSize kDefaultScreenSize{25, 80};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // False when the process has no terminal; then every call below does nothing.
  virtual bool available() const = 0;
  // The window size as the terminal driver reports it, also when a field is 0;
  // nullopt when there is no terminal or the driver cannot say.
  virtual std::optional<ScreenSize> Size() = 0;
  // True when a line feed written to the terminal also returns the carriage
  // (the driver turns LF into CR LF).
  virtual bool LineFeedReturns() = 0;
  // True when the size and output mode are to be read again: at the first
  // call, and then at most every few hundredths of a second, so that a
  // resized window or a mode the shell set after a stop is seen that soon
  // and a loop moving the cursor for every line does not ask each time.
  virtual bool MayHaveChanged() = 0;
  // Writes the bytes to the terminal after everything the process sent it
  // before; they may be held for at most a frame (terminal_output.h).
  virtual void Write(std::string_view bytes) = 0;
  // Writes out now what is held for the terminal.
  virtual void Flush() = 0;

  enum class QueryOutcome {
    kAnswered,   // *position holds the reply
    kNoAnswer,   // the terminal said nothing within the timeout
    kCannotAsk,  // not now (the process is not in the foreground); nothing was sent
  };
  // Asks the terminal where its cursor is (CSI 6n), written with what is
  // held before it, and waits up to `timeout` for the reply.
  virtual QueryOutcome QueryCursor(std::chrono::milliseconds timeout, CursorPosition* position) = 0;
};

// The process's own terminal, /dev/tty.
Terminal& SystemTerminal();

// The control sequences the packages write.
std::string ClearScreenSequence();                        // home, then erase the display
std::string CursorQuerySequence();                        // CSI 6n
std::string MoveCursorSequence(CursorPosition position);  // CSI row;col H
std::string WindowSizeSequence(ScreenSize size);          // CSI 8;rows;cols t
std::string ResetColoursSequence();                       // CSI 0 m

}  // namespace platform

#endif  // PLATFORM_TERMINAL_H_
