// The three console primitives through which the launcher talks to the user.
#ifndef LAUNCHER_CONSOLE_H_
#define LAUNCHER_CONSOLE_H_

#include <string_view>

namespace launcher {

// Writes the text and a line end to standard output, through its stdio
// buffer (line-buffered on a terminal, 4096 bytes otherwise: set up by
// host::PrepareHost through platform::SetUpStandardStreams). Whatever is
// buffered goes out at exit().
void WriteLine(std::string_view text);

// Writes one byte to the process's terminal, also when standard output is
// redirected, after what the process sent it before (held for at most a
// frame, platform/terminal_output.h; a key wait writes it out first).
// Without a terminal the byte is dropped.
void WriteScreenChar(char c);

// Waits for one keystroke on the terminal, in raw mode, and returns its
// character code. An extended key (cursor, function keys) comes as two codes:
// 0xE0 now, its scan code at the next call, which returns at once. A lone ESC
// is ESC. The terminal's mode is always put back, also when a signal ends the
// wait. Without a terminal, or when the input has ended: -1 at once.
int ReadKey();

// The same primitives behind an interface, so the mode selection can be run
// against a recording console in tests.
class Console {
 public:
  virtual ~Console() = default;
  virtual void WriteLine(std::string_view text) = 0;
  virtual void WriteScreenChar(char c) = 0;
  virtual int ReadKey() = 0;
  // Shows `prompt` as a line and waits for one key.
  virtual int AskKey(std::string_view prompt) {
    WriteLine(prompt);
    return ReadKey();
  }
};

// The process's real console: the functions above.
Console& SystemConsole();

}  // namespace launcher

#endif  // LAUNCHER_CONSOLE_H_
