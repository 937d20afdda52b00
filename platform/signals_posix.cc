#include "platform/signals.h"

#include <signal.h>

#include <iterator>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_interpreter[std::size(kSignals)];
volatile sig_atomic_t g_requested = 0;

// Notes the signal, then hands it to the interpreter's own handler, which
// raises HALT in the program.
void Note(int signo, siginfo_t* info, void* context) {
  g_requested = 1;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] != signo) continue;
    const struct sigaction& next = g_interpreter[i];
    if (next.sa_flags & SA_SIGINFO) {
      if (next.sa_sigaction != nullptr) next.sa_sigaction(signo, info, context);
    } else if (next.sa_handler != SIG_IGN && next.sa_handler != SIG_DFL) {
      next.sa_handler(signo);
    }
  }
}

// Called first while a program runs, when the interpreter's handlers are in
// place: ours goes in front of each of them.
bool Install() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction current;
    if (sigaction(kSignals[i], nullptr, &current) != 0) continue;
    if (!(current.sa_flags & SA_SIGINFO) &&
        (current.sa_handler == SIG_IGN || current.sa_handler == SIG_DFL)) {
      continue;  // ignored stays ignored; the default ends the process anyway
    }
    g_interpreter[i] = current;
    struct sigaction chained = current;
    chained.sa_sigaction = Note;
    chained.sa_flags = (current.sa_flags | SA_SIGINFO) & ~SA_RESETHAND;
    sigaction(kSignals[i], &chained, nullptr);
  }
  return true;
}

}  // namespace

bool InterruptRequested() {
  static const bool installed = Install();
  (void)installed;
  return g_requested != 0;
}

}  // namespace platform
