// Interpreter instances kept ready for the programs a library's programs
// call: each on a thread of its own (the interpreter keeps its state per
// thread, and a second program started on the thread of a running one frees
// that one's name), prepared once and used again by later calls. Calls nest:
// a program at depth d runs on instance d, so a recursion of n levels holds n
// threads, which stay ready for the rest of the run.
#ifndef LAUNCHER_READY_INSTANCES_H_
#define LAUNCHER_READY_INSTANCES_H_

#include <functional>
#include <string>

namespace launcher {

// How a new instance's thread is readied (registrations, options) before its
// first work; false, with the reason in *error, when that fails. Set once,
// before the first RunOnReadyInstance.
void SetInstancePreparation(std::function<bool(std::string* error)> prepare);

// Runs `work` on a free ready instance, starting a new one when none is free,
// and waits for it. The interrupt signals are held back from the calling
// thread meanwhile, so that one reaches the thread at work. False, with the
// reason in *error, when no instance could be started or prepared; `work`
// then did not run.
bool RunOnReadyInstance(const std::function<void()>& work, std::string* error);

}  // namespace launcher

#endif  // LAUNCHER_READY_INSTANCES_H_
