// Programs of one library calling one another: in a library, `call name` and
// `name()` find the library's program of that name (A to Z in any case, as the
// launcher's own lookup) before anything on disk, with arguments and a result
// as an external routine has them.
//
// The called program runs through the interpreter in a child process of its
// own: the interpreter cannot run a second program inside a running one and
// go on with the first unharmed (the caller's PARSE SOURCE breaks). So, as
// for any external routine, the callee sees only its arguments, and gives
// back only its result; what it puts on the queue, sets in the environment or
// the current directory stays in the callee.
#ifndef LAUNCHER_LIBRARY_CALLS_H_
#define LAUNCHER_LIBRARY_CALLS_H_

#include <string>

#include "launcher/container.h"

namespace launcher {

// Registers every program name of the container's directory as a function
// (a name the interpreter or a package already has is left to it). The
// container must live until the process ends; `program_file` is the name
// the programs run under (PARSE SOURCE). Returns false and says why in
// *error when the interpreter refuses a registration.
bool RegisterLibraryPrograms(const Container& container, const std::string& program_file,
                             std::string* error);

}  // namespace launcher

#endif  // LAUNCHER_LIBRARY_CALLS_H_
