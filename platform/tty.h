// The process's own terminal, reached through /dev/tty so that screen and keyboard
// primitives keep working while standard output is redirected to a file or a pipe.
#ifndef PLATFORM_TTY_H_
#define PLATFORM_TTY_H_

#include <chrono>
#include <string_view>

#include "platform/files.h"

namespace platform {

class Tty {
 public:
  // The process-wide terminal, opened on first use. When the process has no
  // controlling terminal (a detached job, CI), available() is false and every
  // write is dropped.
  static Tty& Get();

  bool available() const { return fd_.valid(); }
  // REQUIRES: available().
  int fd() const { return fd_.get(); }

  // Writes the bytes after everything the process sent to the terminal
  // before, held for at most a frame (terminal_output.h). Returns false when
  // there is no terminal or a write fails.
  bool Write(std::string_view bytes) const;
  // The same, written now with whatever is held before them: for bytes the
  // terminal answers (a query).
  bool WriteNow(std::string_view bytes) const;
  // Writes out what is held for the terminal.
  void Flush() const;

  // Waits up to `timeout` (forever when negative) for input and reads what is
  // there, at most `capacity` bytes, once what is held for the terminal has
  // been written (a prompt shows before its answer is read). Returns the
  // number of bytes read, 0 when the time passed without input, -1 when there
  // is no terminal or the input has ended. A signal that interrupts the wait
  // does not end it (the key wait's handlers end the process themselves, see
  // signals.h).
  int Read(char* out, int capacity, std::chrono::milliseconds timeout) const;

  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

 private:
  Tty();
  ~Tty();
  Descriptor fd_;
};

// Switches a terminal to raw mode (no echo, no line editing, bytes as they
// come) for the lifetime of the object and puts the saved mode back on
// destruction. Signals stay enabled so that Ctrl+C still interrupts. What is
// held for the terminal is written before the mode changes.
class RawMode {
 public:
  explicit RawMode(int fd);
  ~RawMode();
  bool active() const { return active_; }

  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  int fd_;
  bool active_ = false;
  alignas(8) unsigned char saved_[128];  // the terminal's own struct termios
};

}  // namespace platform

#endif  // PLATFORM_TTY_H_
