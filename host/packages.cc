#include "host/packages.h"

namespace host {

bool RegisterPackages(std::string* error) {
  return RegisterPackage(RexxUtilFunctions(), error) && RegisterPackage(RexxLibFunctions(), error);
}

}  // namespace host
