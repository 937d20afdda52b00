#include "platform/packages.h"

namespace platform {

bool RegisterPackages(std::string* error) {
  return RegisterPackage(RexxUtilFunctions(), error) && RegisterPackage(RexxLibFunctions(), error);
}

}  // namespace platform
