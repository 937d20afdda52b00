#include "host/interpreter.h"

#include <cstdlib>
#include <string>

#include "host/cmd_environment.h"
#include "host/packages.h"
#include "host/rexx_api.h"
#include "host/screen.h"
#include "platform/tracked_output.h"

namespace host {

bool PrepareHost(std::string* error) {
  platform::SetUpStandardStreams([](std::string_view bytes) { Screen::Get().NoteOutput(bytes); });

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

}  // namespace host
