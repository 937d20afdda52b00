// The interpreter's entry points as this process reaches them: through one
// table filled at run time from whichever copy of Regina's library was
// opened, the system's or the one a self-contained executable carries. No
// binary of the project is linked against the library, so none needs it at
// load time.
//
// This file's companion defines RexxStart and the other entry points the
// project calls as plain functions that jump through the table, so callers
// keep including <rexxsaa.h> (through rexx/api.h) and calling them
// by name.
#ifndef REXX_ENTRY_POINTS_H_
#define REXX_ENTRY_POINTS_H_

#include <string>

#include "platform/resident_library.h"

namespace rexx {

// The interpreter library's file name (its DT_SONAME).
inline constexpr char kInterpreterLibrary[] = "libregina.so.3";

// Fills the table from `library`. False, naming the first entry point it
// lacks in *error, when it is not the interpreter's library; the table is
// then left as it was.
bool BindInterpreter(platform::LibraryHandle library, std::string* error);

// Opens the system's kInterpreterLibrary and fills the table from it, unless
// the table is filled already. False, with the reason in *error, when the
// library cannot be opened or lacks an entry point.
bool BindSystemInterpreter(std::string* error);

}  // namespace rexx

#endif  // REXX_ENTRY_POINTS_H_
