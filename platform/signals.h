// Whether the user asked a running program to stop.
#ifndef PLATFORM_SIGNALS_H_
#define PLATFORM_SIGNALS_H_

namespace platform {

// True once SIGINT, SIGTERM or SIGHUP arrived while a program runs (the
// interpreter then raises HALT at the next clause). Long work inside a
// function of a package asks this between its steps and ends early.
bool InterruptRequested();

}  // namespace platform

#endif  // PLATFORM_SIGNALS_H_
