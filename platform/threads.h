// Threads of the process's own, for work that must not run on the thread that
// waits for it (the interpreter keeps its state per thread). Each thread gets
// the stack the main thread is given, and the interrupt signals of
// InterruptSignals() are delivered only to a thread that accepts them, so
// that the one doing the work at the moment is the one a signal reaches.
#ifndef PLATFORM_THREADS_H_
#define PLATFORM_THREADS_H_

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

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

// A thread that runs one job at a time behind its owner, for work the owner
// need not wait for (writing what it made while it makes the next). Start
// hands over a job and returns; Wait returns once that job has ended, and
// what the job did is then the owner's to read. The thread is made on the
// first Start, takes no interrupt signal (they stay for the owner's thread)
// and never outlives Stop or the object.
class JobThread {
 public:
  JobThread() = default;
  ~JobThread() { Stop(); }
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  // Runs `job` on the thread. When the system gives no thread, it is run
  // here, before Start returns. REQUIRES: no job running (Wait first).
  void Start(std::function<void()> job);
  // True while a job handed over has not ended. Once it says false, what
  // the job did is visible to the caller.
  bool busy() const { return busy_.load(std::memory_order_acquire); }
  // Returns once the job handed over last has ended.
  void Wait();
  // Waits for the job, then ends the thread; a later Start makes a new one.
  void Stop();

 private:
  void Serve();

  std::mutex lock_;
  std::condition_variable changed_;
  std::function<void()> job_;  // the job not yet taken up by the thread
  bool stopping_ = false;
  std::atomic<bool> busy_{false};
  std::thread thread_;
};

}  // namespace platform

#endif  // PLATFORM_THREADS_H_
