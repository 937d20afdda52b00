#include "platform/packages.h"

#include "host/package_mailstore.h"

namespace platform {

bool RegisterPackages(std::string* error) {
  return RegisterPackage(RexxUtilFunctions(), error) && RegisterPackage(RexxLibFunctions(), error) &&
         RegisterPackage(host::MailStoreFunctions(), error);
}

}  // namespace platform
