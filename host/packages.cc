#include "host/packages.h"

#include <vector>

#include "host/interpreter_rexxutil.h"
#include "host/package_mailstore.h"

namespace host {

bool RegisterPackages(std::string* error) {
  if (!RegisterPackage(RexxUtilFunctions(), error) || !RegisterPackage(RexxLibFunctions(), error) ||
      !RegisterPackage(MailStoreFunctions(), error)) {
    return false;
  }
  // After ours, and without the names ours define, so that ours win.
  std::vector<PackageFunction> ours(RexxUtilFunctions().begin(), RexxUtilFunctions().end());
  ours.insert(ours.end(), RexxLibFunctions().begin(), RexxLibFunctions().end());
  return RegisterRegutilFunctions(ours, error);
}

}  // namespace host
