/*
 * Opens the controlling terminal once and does its reads, writes and mode changes. Output goes
 * first to the shared TerminalOutput holder, and straight to the descriptor when the holder does
 * not take it. Reading and entering raw mode both flush the holder first, so held output precedes
 * them.
 */
#include "platform/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/files.h"
#include "platform/terminal_output.h"
#include "platform/termios_posix.h"

namespace platform {

static_assert(sizeof(termios) <= 128, "RawMode's buffer must hold a termios");

termios RawModeOf(const termios& cooked) {
  termios raw = cooked;
  // With ICRNL cleared, Enter arrives as byte 13 rather than 10. Output flags are untouched, so
  // newlines are still written as before.
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

Tty& Tty::Get() {
  static Tty tty;
  return tty;
}

Tty::Tty() : fd_(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}

Tty::~Tty() = default;

bool Tty::Write(std::string_view bytes) const {
  if (!fd_.valid()) return false;
  return TerminalOutput::Get().Hold(bytes) || !WriteAll(fd_.get(), bytes);
}

bool Tty::WriteNow(std::string_view bytes) const {
  if (!fd_.valid()) return false;
  // A short count is a failure and is not retried through the descriptor, which would repeat bytes
  // already written.
  if (const std::optional<size_t> written = TerminalOutput::Get().WriteNow(bytes)) {
    return *written == bytes.size();
  }
  return !WriteAll(fd_.get(), bytes);
}

void Tty::Flush() const {
  if (fd_.valid()) TerminalOutput::Get().Flush();
}

int Tty::Read(char* out, int capacity, std::chrono::milliseconds timeout) const {
  if (fd_.get() < 0 || capacity <= 0) return -1;
  Flush();
  pollfd wanted = {fd_.get(), POLLIN, 0};
  const int wait_ms = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
  int ready;
  do {
    // A signal that ends a key wait ends the process (KeyWait, signals.h); any other
    // one only interrupts the poll.
    ready = poll(&wanted, 1, wait_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) return 0;
  if (ready < 0) return -1;
  ssize_t n;
  do {
    n = read(fd_.get(), out, static_cast<size_t>(capacity));
  } while (n < 0 && errno == EINTR);
  // End of input makes read return 0, which becomes -1 here because 0 already means that the time
  // passed.
  return n > 0 ? static_cast<int>(n) : -1;
}

RawMode::RawMode(int fd) : fd_(fd) {
  TerminalOutput::Get().Flush();
  termios saved;
  if (tcgetattr(fd_, &saved) != 0) return;
  termios raw = RawModeOf(saved);
  if (tcsetattr(fd_, TCSAFLUSH, &raw) != 0) return;
  // Saved only once the switch has succeeded; until active_ is set the destructor leaves the
  // terminal alone.
  std::memcpy(saved_, &saved, sizeof saved);
  active_ = true;
}

RawMode::~RawMode() {
  if (!active_) return;
  termios saved;
  std::memcpy(&saved, saved_, sizeof saved);
  tcsetattr(fd_, TCSAFLUSH, &saved);
}

}  // namespace platform
