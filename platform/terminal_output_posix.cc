#include "platform/terminal_output.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/threads.h"
#include "platform/tty.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// The lock of the holder, taken for as long as the object lives, or let go
// and taken again in between. Plain pthread calls: the standard library's
// timed waits bind a newer glibc than the launcher may need.
class Locked {
 public:
  explicit Locked(pthread_mutex_t* mutex) : mutex_(mutex) { Lock(); }
  ~Locked() {
    if (held_) pthread_mutex_unlock(mutex_);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  void Lock() {
    pthread_mutex_lock(mutex_);
    held_ = true;
  }
  void Unlock() {
    held_ = false;
    pthread_mutex_unlock(mutex_);
  }
  // Keeps the lock taken past the object's life.
  void Keep() { held_ = false; }
  pthread_mutex_t* mutex() const { return mutex_; }

 private:
  pthread_mutex_t* mutex_;
  bool held_ = false;
};

// What the one holder keeps; made with it and never freed.
struct HeldOutput {
  int fd = -1;
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t written = PTHREAD_COND_INITIALIZER;       // a write ended
  pthread_cond_t wake_flusher = PTHREAD_COND_INITIALIZER;  // bytes came while it had none
  std::string held;
  std::string in_flight;  // being written by whoever set `writing`, without the lock
  Clock::time_point held_since;
  bool writing = false;
  bool held_no_more = false;  // exit() began, or a write failed
  bool in_child = false;      // a forked child: the parent writes what was held
  bool flusher_started = false;
  bool flusher_idle = false;  // waiting for bytes, with no time set
  bool stop_flusher = false;

  // Writes what is held and then `more`, in one write, after any write
  // under way. `guard` holds `lock`, and holds it again on return; it is
  // let go during the write. *more_written, when given, counts the bytes
  // of `more` that reached the terminal.
  bool WriteOut(Locked& guard, std::string_view more, std::size_t* more_written) {
    while (writing) pthread_cond_wait(&written, guard.mutex());
    const std::size_t before = held.size();
    held.append(more);
    if (held.empty()) {
      if (more_written != nullptr) *more_written = 0;
      return true;
    }
    // The buffers change places, so that each keeps its capacity.
    in_flight.swap(held);
    writing = true;
    guard.Unlock();
    std::size_t done = 0;
    const bool failed = static_cast<bool>(WriteAll(fd, in_flight, &done));
    guard.Lock();
    in_flight.clear();
    writing = false;
    // A terminal that fails a write (hung up) gets every later write at
    // once, each reporting its own failure, as before anything was held.
    if (failed) held_no_more = true;
    if (more_written != nullptr) *more_written = done > before ? done - before : 0;
    pthread_cond_broadcast(&written);
    return !failed;
  }

  void RunFlusher() {
    // No handler of the program's runs here: it has no business on this
    // thread. SIGTTOU stays open: a job in the background of a terminal
    // set to stop its writers stops at a held write as it stopped at any
    // (a thread blocking it would be let write).
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    Locked guard(&lock);
    while (!stop_flusher) {
      if (held.empty()) {
        flusher_idle = true;
        pthread_cond_wait(&wake_flusher, &lock);
        flusher_idle = false;
        continue;
      }
      const Clock::time_point due = held_since + TerminalOutput::kLongestHold;
      if (Clock::now() < due) {
        // Asleep without the lock (the steady clock is the monotonic one):
        // the program goes on holding bytes meanwhile.
        const auto since_boot =
            std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch());
        timespec until{};
        until.tv_sec = static_cast<time_t>(since_boot.count() / 1'000'000'000);
        until.tv_nsec = static_cast<long>(since_boot.count() % 1'000'000'000);
        guard.Unlock();
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
        guard.Lock();
        continue;
      }
      WriteOut(guard, {}, nullptr);
    }
  }

  // REQUIRES: `lock` held. False when no thread could be started; then
  // nothing is held from now on.
  bool StartFlusher() {
    flusher_started = true;
    std::string error;
    const bool started = StartThread([this] { RunFlusher(); }, &error);
    if (!started) held_no_more = true;
    return started;
  }
};

HeldOutput* g_state = nullptr;

// At exit(), before the standard streams are flushed for the last time
// (their last bytes then go out at once): the held bytes are written, after
// any write under way, and the flusher is told to stop. It never writes
// again (nothing is held from now on), so the exit does not wait for it to
// wake; what it touches is never freed.
void EndHolding() {
  HeldOutput& state = *g_state;
  if (state.in_child) return;
  Locked guard(&state.lock);
  state.held_no_more = true;
  state.WriteOut(guard, {}, nullptr);
  state.stop_flusher = true;
  pthread_cond_broadcast(&state.wake_flusher);
}

// A fork writes what is held first, so that nothing the program wrote before
// it comes after the child's output, and forks with the lock taken, so that
// the child's copy is in a known state.
void BeforeFork() {
  Locked guard(&g_state->lock);
  g_state->WriteOut(guard, {}, nullptr);
  guard.Keep();  // let go after the fork, in both processes
}

void AfterForkInParent() { pthread_mutex_unlock(&g_state->lock); }

// The child has no flusher: everything it writes goes out at once, and it
// never waits on the parent's conditions.
void AfterForkInChild() {
  g_state->in_child = true;
  g_state->held.clear();
  pthread_mutex_unlock(&g_state->lock);
}

}  // namespace

TerminalOutput& TerminalOutput::Get() {
  static TerminalOutput* const output = [] {
    // The terminal is opened first, so that it is closed only after the
    // holder's last write at exit.
    const Tty& tty = Tty::Get();
    g_state = new HeldOutput;
    g_state->fd = tty.available() ? tty.fd() : -1;
    auto* made = new TerminalOutput;
    pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
    std::atexit(EndHolding);
    return made;
  }();
  return *output;
}

bool TerminalOutput::Hold(std::string_view bytes) {
  HeldOutput& state = *g_state;
  if (state.fd < 0 || state.in_child) return false;
  Locked guard(&state.lock);
  if (state.held_no_more) {
    state.WriteOut(guard, {}, nullptr);
    return false;
  }
  const bool first = state.held.empty();
  state.held.append(bytes);
  if (state.held.size() >= kHeldBytes) {
    state.WriteOut(guard, {}, nullptr);
  } else if (first) {
    state.held_since = Clock::now();
    if (!state.flusher_started) {
      if (!state.StartFlusher()) state.WriteOut(guard, {}, nullptr);
    } else if (state.flusher_idle) {
      pthread_cond_signal(&state.wake_flusher);
    }
  }
  return true;
}

std::optional<std::size_t> TerminalOutput::WriteNow(std::string_view bytes) {
  HeldOutput& state = *g_state;
  if (state.fd < 0 || state.in_child) return std::nullopt;
  Locked guard(&state.lock);
  if (state.held_no_more) {
    state.WriteOut(guard, {}, nullptr);
    return std::nullopt;
  }
  std::size_t written = 0;
  state.WriteOut(guard, bytes, &written);
  return written;
}

bool TerminalOutput::Flush() {
  HeldOutput& state = *g_state;
  if (state.fd < 0 || state.in_child) return true;
  Locked guard(&state.lock);
  return state.WriteOut(guard, {}, nullptr);
}

}  // namespace platform
