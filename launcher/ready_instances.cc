#include "launcher/ready_instances.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/threads.h"

namespace launcher {
namespace {

// A signal one thread gives and another waits for. The waiter first watches
// for a moment before it sleeps: most calls are short, and a thread put to
// sleep waits for the scheduler to run it again, which on a busy machine
// costs more than the call.
class Signal {
 public:
  void Give() {
    given_.store(1, std::memory_order_release);
    given_.notify_one();
  }
  void Take() {
    const auto watch_until = std::chrono::steady_clock::now() + kWatch;
    while (given_.load(std::memory_order_acquire) == 0) {
      if (std::chrono::steady_clock::now() > watch_until) {
        given_.wait(0, std::memory_order_acquire);
      } else {
        std::this_thread::yield();  // the giver may be waiting for this processor
      }
    }
    given_.store(0, std::memory_order_relaxed);
  }

 private:
  static constexpr std::chrono::microseconds kWatch{50};
  std::atomic<int> given_{0};
};

// One instance: its thread runs the work it is given and says when it is
// done. Never freed: the process may end (an untrapped error in a called
// program) while threads still wait, and nothing they use may be destroyed
// under them.
struct Instance {
  Signal work_given;
  Signal work_done;
  const std::function<void()>* work = nullptr;
  bool ready = false;
  std::string error;
};

struct Pool {
  std::function<bool(std::string*)> prepare;
  std::mutex mutex;
  std::vector<Instance*> free;  // the most recently used last
};

Pool& ThePool() {
  static Pool* const pool = new Pool;  // never destroyed, as the instances
  return *pool;
}

// The first work runs right after the preparation: a recursion starts one
// instance per level, and each hand-over between threads is a wait for the
// scheduler.
void Serve(Instance* instance) {
  instance->ready = !ThePool().prepare || ThePool().prepare(&instance->error);
  if (instance->ready) (*instance->work)();
  instance->work_done.Give();
  if (!instance->ready) return;
  for (;;) {
    instance->work_given.Take();
    (*instance->work)();
    instance->work_done.Give();
  }
}

Instance* TakeFreeInstance() {
  Pool& pool = ThePool();
  const std::lock_guard lock(pool.mutex);
  if (pool.free.empty()) return nullptr;
  Instance* instance = pool.free.back();
  pool.free.pop_back();
  return instance;
}

}  // namespace

void SetInstancePreparation(std::function<bool(std::string* error)> prepare) {
  ThePool().prepare = std::move(prepare);
}

bool RunOnReadyInstance(const std::function<void()>& work, std::string* error) {
  const platform::InterruptsOnThisThread held_back(
      platform::InterruptsOnThisThread::Choice::kHeldBack);
  Instance* instance = TakeFreeInstance();
  if (instance != nullptr) {
    instance->work = &work;
    instance->work_given.Give();
    instance->work_done.Take();
  } else {
    instance = new Instance;
    instance->work = &work;
    if (!platform::StartThread([instance] { Serve(instance); }, error)) {
      delete instance;
      return false;
    }
    instance->work_done.Take();
    if (!instance->ready) {
      *error = std::move(instance->error);
      return false;  // its thread has ended; the few bytes stay
    }
  }
  instance->work = nullptr;
  Pool& pool = ThePool();
  const std::lock_guard lock(pool.mutex);
  pool.free.push_back(instance);
  return true;
}

}  // namespace launcher
