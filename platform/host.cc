#include "platform/host.h"

#include <cstdlib>
#include <string>

#include "platform/cmd_environment.h"
#include "platform/packages.h"
#include "platform/rexx_api.h"
#include "platform/screen.h"
#include "platform/tracked_output.h"

namespace platform {

bool PrepareHost(std::string* error) {
  SetUpStandardStreams(Screen::Get());

  std::string options = "NOEXT_COMMANDS_AS_FUNCS";
  if (const char* old = std::getenv("REGINA_OPTIONS"); old && *old) {
    options = std::string(old) + " " + options;
  }
  setenv("REGINA_OPTIONS", options.c_str(), 1);

  if (!RegisterPackages(error)) return false;
  const APIRET rc = RexxRegisterSubcomExe(kCommandEnvironment, CommandHandler, nullptr);
  if (rc != RXSUBCOM_OK) {
    *error = std::string("cannot register the ") + kCommandEnvironment +
             " command environment (code " + std::to_string(rc) + ")";
    return false;
  }
  return true;
}

}  // namespace platform
