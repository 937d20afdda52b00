// What the process writes to its controlling terminal, held for at most a
// frame and written in order, so that a line and the cursor move after it
// reach the terminal in one write instead of two. Standard output and error
// (when they are that terminal, tracked_output.h) and the screen's own
// sequences (tty.h) all go through the one process-wide holder.
//
// Held bytes are written:
//  - within kLongestHold of the first of them, by a thread of the holder's
//    own (every signal blocked on it), so that a line followed by a long
//    computation or a sleep still shows at once to the eye;
//  - at once when kHeldBytes are held;
//  - before anything that needs the terminal to have had them: Flush() and
//    WriteNow() (standard error, the cursor query, a size request), a read
//    from the terminal or a change of its mode (tty.h), a command started
//    (processes.h), a fork (in the parent, before the child exists), the
//    process's end (exit()).
// No lock is held while a write is under way, so a terminal stopped with ^S
// holds the program up only once the holder is full, as a full terminal
// buffer did before.
//
// From then on nothing is held (every write goes out at once, reports its
// own failure, and Hold() says so): in a forked child, once exit() has
// begun, and after a write to the terminal failed (a terminal hung up).
#ifndef PLATFORM_TERMINAL_OUTPUT_H_
#define PLATFORM_TERMINAL_OUTPUT_H_

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

namespace platform {

class TerminalOutput {
 public:
  // Below one frame of a 60 Hz screen.
  static constexpr std::chrono::milliseconds kLongestHold{10};
  // About 45 progress lines with their cursor moves.
  static constexpr std::size_t kHeldBytes = 4096;

  // The holder for the process's own terminal, /dev/tty; made at the first
  // call and never destroyed (output still comes while the process ends).
  static TerminalOutput& Get();

  // Takes the bytes, to be written after what is held already: true. False
  // when nothing is held any more, or there is no terminal: then what was
  // held has been written, and the caller writes the bytes itself, now.
  bool Hold(std::string_view bytes);

  // Writes what is held and then the bytes, now. How many of the bytes
  // reached the terminal; nullopt when the caller is to write them itself
  // (as for Hold).
  std::optional<std::size_t> WriteNow(std::string_view bytes);

  // Writes what is held, now. False when a write failed.
  bool Flush();

  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

 private:
  TerminalOutput() = default;
};

}  // namespace platform

#endif  // PLATFORM_TERMINAL_OUTPUT_H_
