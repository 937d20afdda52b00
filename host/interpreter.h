// Starting the interpreter: what the launcher asks of the host before it runs
// any program.
#ifndef HOST_INTERPRETER_H_
#define HOST_INTERPRETER_H_

#include <string>

namespace host {

// Prepares the process to host REXX programs, once, before the first RexxStart
// and before anything is written to standard output:
//  - standard output is line-buffered on a terminal, fully buffered (4096
//    bytes) otherwise;
//  - the REXXUTIL and REXXLIB functions are registered in-process, so that the
//    program finds them already registered;
//  - the "CMD" command environment is registered;
//  - the interpreter is told to raise "Routine not found" for an unknown
//    routine instead of running it as a shell command, through an option the
//    program's own environment does not show;
//  - the system exits of ProgramExits() (host/exits.h) are registered; every
//    RexxStart that runs a program passes them.
// Returns false and says why in *error when the interpreter refuses a
// registration.
bool PrepareHost(std::string* error);

// All of PrepareHost but the standard streams, for the calling thread only:
// the interpreter keeps its options and registrations per thread, so every
// thread that runs a program (a library's called programs run on threads of
// their own) is prepared with this before its first RexxStart.
bool PrepareInstance(std::string* error);

}  // namespace host

#endif  // HOST_INTERPRETER_H_
