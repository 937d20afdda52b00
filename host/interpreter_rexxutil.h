// The functions of the interpreter's own RexxUtil library that our packages do
// not define (SysSleep, SysTempFileName, SysStemSort, ...): registered before
// the program starts, like ours, so that a program finds them whether it calls
// SysLoadFuncs or not; the library is loaded when one of them is first called.
#ifndef HOST_INTERPRETER_REXXUTIL_H_
#define HOST_INTERPRETER_REXXUTIL_H_

#include <span>
#include <string>

#include "host/rexx_boundary.h"

namespace host {

struct RegutilFunction {
  const char* name;   // the REXX name, upper case
  const char* entry;  // the library's exported function
};

// Every function of the library, as its own table lists them.
std::span<const RegutilFunction> RegutilFunctions();

// Registers every function of RegutilFunctions() whose name is not in `ours`
// (compared A to Z in any case), so that ours win. Returns false and says
// which name failed in *error.
bool RegisterRegutilFunctions(std::span<const PackageFunction> ours, std::string* error);

// Makes the functions load the library under `name` rather than from where
// the run-time package installs it (REGINA_ADDON_DIR still comes first): a
// self-contained executable opened its own copy at start, which the loader
// then finds already open under its DT_SONAME. Before the first call only.
void UseRegutilLibrary(std::string name);

// Says that the self-contained executable's copy could not be opened, and
// why: the functions then answer with that reason (REGINA_ADDON_DIR still
// comes first). Before the first call only.
void RegutilNotOpened(std::string reason);

}  // namespace host

#endif  // HOST_INTERPRETER_REXXUTIL_H_
