#include "host/interpreter.h"

#include <string>

#include "host/cmd_environment.h"
#include "host/exits.h"
#include "host/packages.h"
#include "host/screen.h"
#include "platform/tracked_output.h"
#include "rexx/api.h"

namespace host {

bool PrepareHost(std::string* error) {
  platform::SetUpStandardStreams([](std::string_view bytes) { Screen::Get().NoteOutput(bytes); });
  return PrepareInstance(error);
}

bool PrepareInstance(std::string* error) {
  // Read when the thread first reaches the interpreter; the start exit puts
  // the user's value back.
  SetInterpreterOptions("NOEXT_COMMANDS_AS_FUNCS");

  if (!RegisterPackages(error) || !RegisterExits(error)) return false;
  const APIRET rc = RexxRegisterSubcomExe(kCommandEnvironment, CommandHandler, nullptr);
  if (rc != RXSUBCOM_OK) {
    *error = std::string("cannot register the ") + kCommandEnvironment +
             " command environment (code " + std::to_string(rc) + ")";
    return false;
  }
  return true;
}

}  // namespace host
