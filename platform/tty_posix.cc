#include "platform/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

namespace platform {

static_assert(sizeof(termios) <= 128, "RawMode's buffer must hold a termios");

namespace {

// No echo, no line editing, bytes as they come; output processing and
// signals stay as they were.
termios RawFrom(const termios& cooked) {
  termios raw = cooked;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

Tty& Tty::Get() {
  static Tty tty;
  return tty;
}

Tty::Tty() { fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

Tty::~Tty() {
  if (fd_ >= 0) close(fd_);
}

bool Tty::Write(std::string_view bytes) const {
  if (fd_ < 0) return false;
  while (!bytes.empty()) {
    ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

int Tty::Read(char* out, int capacity, std::chrono::milliseconds timeout) const {
  if (fd_ < 0 || capacity <= 0) return -1;
  pollfd wanted = {fd_, POLLIN, 0};
  const int wait_ms = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
  int ready;
  do {
    // A signal that ends the wait ends the process (KeyWaitMode); any other
    // one only interrupts the poll.
    ready = poll(&wanted, 1, wait_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) return 0;
  if (ready < 0) return -1;
  ssize_t n;
  do {
    n = read(fd_, out, static_cast<size_t>(capacity));
  } while (n < 0 && errno == EINTR);
  return n > 0 ? static_cast<int>(n) : -1;
}

RawMode::RawMode(int fd) : fd_(fd) {
  termios saved;
  if (tcgetattr(fd_, &saved) != 0) return;
  termios raw = RawFrom(saved);
  if (tcsetattr(fd_, TCSAFLUSH, &raw) != 0) return;
  std::memcpy(saved_, &saved, sizeof saved);
  active_ = true;
}

RawMode::~RawMode() {
  if (!active_) return;
  termios saved;
  std::memcpy(&saved, saved_, sizeof saved);
  tcsetattr(fd_, TCSAFLUSH, &saved);
}

namespace {

// What the signal handlers need, kept where they can reach it without locks.
constexpr int kWaitSignals[] = {SIGINT, SIGTERM, SIGHUP};
int g_wait_fd = -1;
termios g_wait_saved;
termios g_wait_raw;
struct sigaction g_previous[std::size(kWaitSignals)];
bool g_installed[std::size(kWaitSignals)] = {};
struct sigaction g_previous_stop;
bool g_stop_installed = false;
volatile sig_atomic_t g_wait_active = 0;

void PutBackAll() {
  for (size_t i = 0; i < std::size(kWaitSignals); ++i) {
    if (g_installed[i]) sigaction(kWaitSignals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
  if (g_stop_installed) sigaction(SIGTSTP, &g_previous_stop, nullptr);
  g_stop_installed = false;
}

bool IsIgnored(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

void SetDefaultAction(int signo) {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signo, &default_action, nullptr);
}

// A handler of the wait, which the wait's other signals do not interrupt.
struct sigaction WaitAction(void (*handler)(int)) {
  struct sigaction ours = {};
  ours.sa_handler = handler;
  sigemptyset(&ours.sa_mask);
  for (int other : kWaitSignals) sigaddset(&ours.sa_mask, other);
  return ours;
}

extern "C" void RestoreModeOnSignal(int signo) {
  if (g_wait_active) {
    tcsetattr(g_wait_fd, TCSANOW, &g_wait_saved);
    g_wait_active = 0;
  }
  SetDefaultAction(signo);
  // Delivered again once this handler returns, now with the default action.
  raise(signo);
}

// Ctrl+Z: the shell gets the terminal back in the mode it gave it, and the
// wait goes on in raw mode once the job is continued.
extern "C" void StopWithModeRestored(int) {
  const int saved_errno = errno;
  if (g_wait_active) tcsetattr(g_wait_fd, TCSANOW, &g_wait_saved);
  SetDefaultAction(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  // The process stops here, unless its process group is orphaned, where the
  // kernel drops the signal.
  raise(SIGTSTP);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  struct sigaction ours = WaitAction(StopWithModeRestored);
  sigaction(SIGTSTP, &ours, nullptr);
  if (g_wait_active) tcsetattr(g_wait_fd, TCSANOW, &g_wait_raw);
  errno = saved_errno;
}

}  // namespace

KeyWaitMode::KeyWaitMode(int fd) {
  if (g_wait_fd >= 0) return;
  termios saved;
  if (tcgetattr(fd, &saved) != 0) return;
  g_wait_fd = fd;
  g_wait_saved = saved;
  for (size_t i = 0; i < std::size(kWaitSignals); ++i) {
    struct sigaction previous;
    if (sigaction(kWaitSignals[i], nullptr, &previous) != 0) continue;
    if (IsIgnored(previous)) continue;
    struct sigaction ours = WaitAction(RestoreModeOnSignal);
    if (sigaction(kWaitSignals[i], &ours, &g_previous[i]) == 0) g_installed[i] = true;
  }
  struct sigaction previous_stop;
  if (sigaction(SIGTSTP, nullptr, &previous_stop) == 0 && !IsIgnored(previous_stop)) {
    struct sigaction ours = WaitAction(StopWithModeRestored);
    g_stop_installed = sigaction(SIGTSTP, &ours, &g_previous_stop) == 0;
  }
  g_wait_raw = RawFrom(saved);
  g_wait_active = 1;
  // TCSANOW rather than TCSAFLUSH: a key typed just before the wait counts.
  if (tcsetattr(fd, TCSANOW, &g_wait_raw) != 0) {
    g_wait_active = 0;
    PutBackAll();
    g_wait_fd = -1;
    return;
  }
  active_ = true;
}

KeyWaitMode::~KeyWaitMode() {
  if (!active_) return;
  sigset_t block, old;
  sigemptyset(&block);
  for (int signo : kWaitSignals) sigaddset(&block, signo);
  sigaddset(&block, SIGTSTP);
  sigprocmask(SIG_BLOCK, &block, &old);
  if (g_wait_active) tcsetattr(g_wait_fd, TCSANOW, &g_wait_saved);
  g_wait_active = 0;
  PutBackAll();
  g_wait_fd = -1;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace platform
