#include "launcher/ready_instances.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/threads.h"

namespace launcher {
namespace {

// One instance: its thread waits for work, runs it, says it is done. Never
// freed: the process may end (an untrapped error in a called program) while
// threads still wait, and nothing they use may be destroyed under them.
// A signal one thread gives and another waits for.
class Signal {
 public:
  void Give() {
    {
      const std::lock_guard lock(mutex_);
      given_ = true;
    }
    changed_.notify_one();
  }
  void Take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return given_; });
    given_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool given_ = false;
};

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

void Serve(Instance* instance) {
  instance->ready = !ThePool().prepare || ThePool().prepare(&instance->error);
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

Instance* StartInstance(std::string* error) {
  auto* instance = new Instance;
  if (!platform::StartThread([instance] { Serve(instance); }, error)) {
    delete instance;
    return nullptr;
  }
  instance->work_done.Take();
  if (!instance->ready) {
    *error = std::move(instance->error);
    return nullptr;  // its thread has ended; the few bytes stay
  }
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
  if (instance == nullptr) instance = StartInstance(error);
  if (instance == nullptr) return false;
  instance->work = &work;
  instance->work_given.Give();
  instance->work_done.Take();
  instance->work = nullptr;
  Pool& pool = ThePool();
  const std::lock_guard lock(pool.mutex);
  pool.free.push_back(instance);
  return true;
}

}  // namespace launcher
