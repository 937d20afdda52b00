#include "platform/host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {

// TODO(platform): register the packages and the CMD environment here.
bool PrepareHost(std::string* /*error*/) {
  static char buffer[4096];
  if (isatty(STDOUT_FILENO)) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
  } else {
    setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  }
  std::string options = "NOEXT_COMMANDS_AS_FUNCS";
  if (const char* old = std::getenv("REGINA_OPTIONS"); old && *old) {
    options = std::string(old) + " " + options;
  }
  setenv("REGINA_OPTIONS", options.c_str(), 1);
  return true;
}

}  // namespace platform
