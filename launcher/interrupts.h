// Who answers Ctrl+C and the termination signals. The interpreter installs
// its own handlers as soon as the host registers anything with it; they turn
// a signal into the HALT condition of a running program. While the launcher
// itself talks to the user (the listing, the help paging) no program runs, so
// those handlers would only swallow the signal: the launcher sets them aside
// until it starts a program.
#ifndef LAUNCHER_INTERRUPTS_H_
#define LAUNCHER_INTERRUPTS_H_

namespace launcher {

// Saves the current handlers of SIGINT, SIGTERM and SIGHUP and gives each its
// default action (ending the process). A signal that is ignored stays ignored.
void SetAsideInterpreterSignals();

// Puts back what SetAsideInterpreterSignals saved, before a program runs.
void PutBackInterpreterSignals();

}  // namespace launcher

#endif  // LAUNCHER_INTERRUPTS_H_
