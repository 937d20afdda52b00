// The function packages REXXUTIL and REXXLIB as this process provides them:
// each is one table of {REXX name, handler}, registered in-process before any
// program runs, so that RxFuncQuery answers 0 for them and the program's own
// RxFuncAdd is never needed.
#ifndef HOST_PACKAGES_H_
#define HOST_PACKAGES_H_

#include <span>
#include <string>

#include "host/rexx_boundary.h"

namespace host {

std::span<const PackageFunction> RexxUtilFunctions();
std::span<const PackageFunction> RexxLibFunctions();

// Registers both packages, then the functions of the interpreter's own
// RexxUtil that they do not define. Returns false and says why in *error.
bool RegisterPackages(std::string* error);

}  // namespace host

#endif  // HOST_PACKAGES_H_
