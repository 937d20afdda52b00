#include "launcher/interrupts.h"

#include <signal.h>

#include <iterator>

namespace launcher {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_saved[std::size(kSignals)];
bool g_set_aside[std::size(kSignals)] = {};

}  // namespace

void SetAsideInterpreterSignals() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction current;
    if (sigaction(kSignals[i], nullptr, &current) != 0) continue;
    if (!(current.sa_flags & SA_SIGINFO) &&
        (current.sa_handler == SIG_IGN || current.sa_handler == SIG_DFL)) {
      continue;
    }
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    if (sigaction(kSignals[i], &default_action, &g_saved[i]) == 0) g_set_aside[i] = true;
  }
}

void PutBackInterpreterSignals() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (g_set_aside[i]) sigaction(kSignals[i], &g_saved[i], nullptr);
    g_set_aside[i] = false;
  }
}

}  // namespace launcher
