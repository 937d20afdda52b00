#include "host/packages.h"

#include "host/package_mailstore.h"

namespace host {

bool RegisterPackages(std::string* error) {
  return RegisterPackage(RexxUtilFunctions(), error) &&
         RegisterPackage(RexxLibFunctions(), error) && RegisterPackage(MailStoreFunctions(), error);
}

}  // namespace host
