// Threads of the process's own, for work that must not run on the thread that
// waits for it (the interpreter keeps its state per thread). Each thread gets
// the stack the main thread is given, and the interrupt signals of
// InterruptSignals() are delivered only to a thread that accepts them, so
// that the one doing the work at the moment is the one a signal reaches.
#ifndef PLATFORM_THREADS_H_
#define PLATFORM_THREADS_H_

#include <functional>
#include <string>

namespace platform {

// Starts `body` on a new detached thread with a stack as large as the main
// thread's limit (RLIMIT_STACK; 8 MiB when it is unlimited) and the interrupt
// signals blocked on it. False, with the reason in *error, when the system
// gives no thread.
bool StartThread(std::function<void()> body, std::string* error);

// For as long as it lives, the calling thread blocks the interrupt signals (a
// signal sent meanwhile waits for a thread that accepts it), or accepts them;
// the thread's mask before comes back after.
class InterruptsOnThisThread {
 public:
  enum class Choice { kHeldBack, kAccepted };
  explicit InterruptsOnThisThread(Choice choice);
  ~InterruptsOnThisThread();
  InterruptsOnThisThread(const InterruptsOnThisThread&) = delete;
  InterruptsOnThisThread& operator=(const InterruptsOnThisThread&) = delete;

 private:
  unsigned long long saved_[16] = {};  // the thread's sigset_t before
};

}  // namespace platform

#endif  // PLATFORM_THREADS_H_
