#include "platform/signals.h"

#include <signal.h>
#include <termios.h>

#include <cerrno>
#include <iterator>

#include "platform/termios_posix.h"
#include "platform/tty.h"

namespace platform {
namespace {

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The interpreter answers SIGINT by noting it for the HALT condition at the
// next clause; that is the answer every interrupt signal gets while a
// program runs. (Its own SIGHUP handler ends the run from wherever it
// stands, also from the middle of a package's work; SIGQUIT it leaves to
// the default action, a core dump.)
constexpr size_t kHaltIndex = 0;
constexpr size_t kCount = std::size(kInterruptSignals);

// The interpreter's handlers, as it installed them.
struct sigaction g_interpreter[kCount];
bool g_taken_over[kCount] = {};
volatile sig_atomic_t g_interrupt_requested = 0;

bool IsIgnored(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

bool IsOwnHandler(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) ||
         (action.sa_handler != SIG_IGN && action.sa_handler != SIG_DFL);
}

void SetDefaultAction(int signo) {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signo, &default_action, nullptr);
}

// Notes the signal for InterruptRequested, then has the interpreter note it
// for HALT, as it notes Ctrl+C (it names the signal in the condition's
// description).
extern "C" void NoteThenPassOn(int signo, siginfo_t* info, void* context) {
  g_interrupt_requested = 1;
  const struct sigaction& theirs = g_interpreter[kHaltIndex];
  if (theirs.sa_flags & SA_SIGINFO) {
    theirs.sa_sigaction(signo, info, context);
  } else if (theirs.sa_handler != SIG_DFL && theirs.sa_handler != SIG_IGN) {
    theirs.sa_handler(signo);
  }
}

// SIGPIPE and SIGXFSZ, once write failures are wanted as errors: the write
// that raised one fails (EPIPE, EFBIG) and says so. A handler rather than
// SIG_IGN, so that the commands a program starts get the default action
// back when they are executed.
extern "C" void LetTheWriteFail(int) {}

// The key wait's state, kept where its handlers can reach it without locks.
int g_wait_fd = -1;
termios g_wait_saved;
termios g_wait_raw;
struct sigaction g_before_wait[kCount];
bool g_wait_installed[kCount] = {};
struct sigaction g_before_wait_stop;
bool g_wait_stop_installed = false;
volatile sig_atomic_t g_wait_active = 0;

void PutBackBeforeWait() {
  for (size_t i = 0; i < kCount; ++i) {
    if (g_wait_installed[i]) sigaction(kInterruptSignals[i], &g_before_wait[i], nullptr);
    g_wait_installed[i] = false;
  }
  if (g_wait_stop_installed) sigaction(SIGTSTP, &g_before_wait_stop, nullptr);
  g_wait_stop_installed = false;
}

// A handler of the wait, which the wait's other signals do not interrupt.
struct sigaction WaitAction(void (*handler)(int)) {
  struct sigaction ours = {};
  ours.sa_handler = handler;
  sigemptyset(&ours.sa_mask);
  for (int other : kInterruptSignals) sigaddset(&ours.sa_mask, other);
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

std::span<const int> InterruptSignals() { return kInterruptSignals; }

void TakeOverInterpreterSignals() {
  for (size_t i = 0; i < kCount; ++i) {
    struct sigaction current;
    if (sigaction(kInterruptSignals[i], nullptr, &current) != 0) continue;
    if (!IsOwnHandler(current)) continue;
    g_interpreter[i] = current;
    g_taken_over[i] = true;
    SetDefaultAction(kInterruptSignals[i]);
  }
}

// Puts NoteThenPassOn in front of the handler each signal has now, unless it
// is there already. Where the action is the default one, the interpreter's
// handlers taken over at start are used when `use_taken_over` says so, and
// otherwise its Ctrl+C handler (SIGQUIT, which it leaves alone).
void ChainInFront(bool use_taken_over) {
  for (size_t i = 0; i < kCount; ++i) {  // SIGINT first: the others use its handler
    struct sigaction current;
    if (sigaction(kInterruptSignals[i], nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == NoteThenPassOn) continue;
    if (IsOwnHandler(current)) {
      g_interpreter[i] = current;
    } else if (IsIgnored(current)) {
      continue;  // ignored stays ignored
    } else if (!(use_taken_over && g_taken_over[i])) {
      // Nothing to note a halt with: the default action ends the process.
      if (i == kHaltIndex || !IsOwnHandler(g_interpreter[kHaltIndex])) continue;
      g_interpreter[i] = g_interpreter[kHaltIndex];
    }
    struct sigaction ours = g_interpreter[i];
    ours.sa_flags = static_cast<int>((static_cast<unsigned>(ours.sa_flags) | SA_SIGINFO) &
                                     ~static_cast<unsigned>(SA_RESETHAND));
    ours.sa_sigaction = NoteThenPassOn;
    sigaction(kInterruptSignals[i], &ours, nullptr);
  }
}

void HandSignalsToInterpreter() { ChainInFront(/*use_taken_over=*/true); }

void PutInterruptHandlersInFront() { ChainInFront(/*use_taken_over=*/false); }

void TurnWriteSignalsIntoErrors() {
  for (int signo : {SIGPIPE, SIGXFSZ}) {
    struct sigaction current;
    if (sigaction(signo, nullptr, &current) != 0 || IsIgnored(current)) continue;
    struct sigaction ours = {};
    ours.sa_handler = LetTheWriteFail;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;
    sigaction(signo, &ours, nullptr);
  }
}

bool InterruptRequested() {
  // The interpreter may install its handlers again when the program starts;
  // the first question, asked while the program runs, puts ours in front.
  static const bool chained = (ChainInFront(/*use_taken_over=*/false), true);
  (void)chained;
  return g_interrupt_requested != 0;
}

KeyWait::KeyWait() {
  Tty& tty = Tty::Get();
  if (!tty.available() || g_wait_fd >= 0) return;
  // What the program wrote shows before the keys it waits for are read.
  tty.Flush();
  termios saved;
  if (tcgetattr(tty.fd(), &saved) != 0) return;
  g_wait_fd = tty.fd();
  g_wait_saved = saved;
  for (size_t i = 0; i < kCount; ++i) {
    struct sigaction previous;
    if (sigaction(kInterruptSignals[i], nullptr, &previous) != 0) continue;
    if (IsIgnored(previous)) continue;
    struct sigaction ours = WaitAction(RestoreModeOnSignal);
    if (sigaction(kInterruptSignals[i], &ours, &g_before_wait[i]) == 0) {
      g_wait_installed[i] = true;
    }
  }
  struct sigaction previous_stop;
  if (sigaction(SIGTSTP, nullptr, &previous_stop) == 0 && !IsIgnored(previous_stop)) {
    struct sigaction ours = WaitAction(StopWithModeRestored);
    g_wait_stop_installed = sigaction(SIGTSTP, &ours, &g_before_wait_stop) == 0;
  }
  g_wait_raw = RawModeOf(saved);
  g_wait_active = 1;
  // TCSANOW rather than TCSAFLUSH: a key typed just before the wait counts.
  if (tcsetattr(g_wait_fd, TCSANOW, &g_wait_raw) != 0) {
    g_wait_active = 0;
    PutBackBeforeWait();
    g_wait_fd = -1;
    return;
  }
  active_ = true;
}

KeyWait::~KeyWait() {
  if (!active_) return;
  sigset_t block, old;
  sigemptyset(&block);
  for (int signo : kInterruptSignals) sigaddset(&block, signo);
  sigaddset(&block, SIGTSTP);
  sigprocmask(SIG_BLOCK, &block, &old);
  if (g_wait_active) tcsetattr(g_wait_fd, TCSANOW, &g_wait_saved);
  g_wait_active = 0;
  PutBackBeforeWait();
  g_wait_fd = -1;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool KeyWait::available() const { return Tty::Get().available(); }

int KeyWait::Read(char* out, int capacity, std::chrono::milliseconds timeout) const {
  return Tty::Get().Read(out, capacity, timeout);
}

}  // namespace platform
