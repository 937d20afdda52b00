// Which REXX interpreter the launcher runs its programs with: the one its
// container carries, or else the system's.
#ifndef LAUNCHER_INTERPRETER_LOADING_H_
#define LAUNCHER_INTERPRETER_LOADING_H_

#include <string>

#include "container/container.h"

namespace launcher {

// Opens the interpreter before anything calls it. A container that carries
// the interpreter's library (kCarriedInterpreterId) has each of its carried
// libraries opened from the container, in the order of kCarriedLibraries,
// and never falls back to the system's; any other container gets the
// system's libregina.so.3. `container_file` is the file `container` was read
// from. False, with the reason in *error, when the interpreter cannot be
// opened.
bool LoadInterpreter(const container::Container& container, const std::string& container_file,
                     std::string* error);

}  // namespace launcher

#endif  // LAUNCHER_INTERPRETER_LOADING_H_
