// Programs of one library calling one another: in a library, `call name` and
// `name()` find the library's program of that name (A to Z in any case, as the
// launcher's own lookup) before anything on disk, and run it inside the
// launcher's process as an external routine runs under the interpreter's own
// command: with the caller's standard streams, environment and current
// directory, the same data queue, PARSE SOURCE saying SUBROUTINE or FUNCTION
// as it was called, every package and library name at hand, and a HALT from
// Ctrl+C or SIGTERM landing in whichever program runs at that moment.
//
// The called program runs on an interpreter instance of its own
// (launcher/ready_instances.h), because one started on the caller's thread
// would free the caller's program name on its way out. The caller's queue
// goes with it and what is left comes back, since the interpreter keeps one
// queue per instance.
#ifndef LAUNCHER_LIBRARY_CALLS_H_
#define LAUNCHER_LIBRARY_CALLS_H_

#include <string>

#include "container/container.h"

namespace launcher {

// Registers every program name of the container's directory as a function
// (a name the interpreter or a package already has is left to it), here and
// in every instance started for a call. The container must live until the
// process ends; `program_file` is the name the programs run under (PARSE
// SOURCE). Returns false and says why in *error when the interpreter refuses
// a registration.
bool RegisterLibraryPrograms(const container::Container& container, const std::string& program_file,
                             std::string* error);

}  // namespace launcher

#endif  // LAUNCHER_LIBRARY_CALLS_H_
