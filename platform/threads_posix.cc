#include "platform/threads.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "platform/signals.h"
#include "platform/text.h"

namespace platform {
namespace {

// What glibc gives a thread when the stack is unlimited would be too small
// for the interpreter's deeper recursions; this is Linux's usual limit.
constexpr size_t kDefaultStack = size_t{8} << 20;
constexpr size_t kSmallestStack = size_t{1} << 20;

size_t MainThreadStack() {
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return kDefaultStack;
  }
  return limit.rlim_cur < kSmallestStack ? kSmallestStack : static_cast<size_t>(limit.rlim_cur);
}

sigset_t InterruptMask() {
  sigset_t mask;
  sigemptyset(&mask);
  for (const int signo : InterruptSignals()) sigaddset(&mask, signo);
  return mask;
}

extern "C" void* RunBody(void* raw) {
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
  (*body)();
  return nullptr;
}

}  // namespace

bool StartThread(std::function<void()> body, std::string* error) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    *error = "cannot start a thread";
    return false;
  }
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, MainThreadStack());
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  // The new thread starts with the creator's mask: block first, so that no
  // signal reaches it before it asks for one.
  const sigset_t interrupts = InterruptMask();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &interrupts, &before);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attributes, RunBody, owned.get());
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    *error = "cannot start a thread: " + ErrorText(rc);
    return false;
  }
  static_cast<void>(owned.release());  // the thread owns it now
  return true;
}

InterruptsOnThisThread::InterruptsOnThisThread(Choice choice) {
  static_assert(sizeof(sigset_t) <= sizeof(saved_) &&
                alignof(sigset_t) <= alignof(decltype(saved_)));
  const sigset_t interrupts = InterruptMask();
  auto* saved = new (saved_) sigset_t;
  pthread_sigmask(choice == Choice::kHeldBack ? SIG_BLOCK : SIG_UNBLOCK, &interrupts, saved);
}

InterruptsOnThisThread::~InterruptsOnThisThread() {
  pthread_sigmask(SIG_SETMASK, std::launder(reinterpret_cast<sigset_t*>(saved_)), nullptr);
}

void JobThread::Start(std::function<void()> job) {
  if (!thread_.joinable()) {
    stopping_ = false;
    try {
      // The new thread starts with this one's mask: the interrupts held
      // back here stay blocked on it.
      const InterruptsOnThisThread held(InterruptsOnThisThread::Choice::kHeldBack);
      thread_ = std::thread([this] { Serve(); });
    } catch (const std::system_error&) {
      job();  // no thread: the work is done all the same
      return;
    }
  }
  {
    const std::lock_guard<std::mutex> hold(lock_);
    job_ = std::move(job);
    busy_.store(true, std::memory_order_relaxed);
  }
  changed_.notify_all();
}

void JobThread::Wait() {
  if (!busy()) return;
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return !busy(); });
}

void JobThread::Stop() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void JobThread::Serve() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    // A job handed over before Stop is still done.
    changed_.wait(hold, [this] { return job_ != nullptr || stopping_; });
    if (job_ == nullptr) return;
    const std::function<void()> job = std::move(job_);
    job_ = nullptr;
    hold.unlock();
    job();
    hold.lock();
    busy_.store(false, std::memory_order_release);
    changed_.notify_all();
  }
}

}  // namespace platform
