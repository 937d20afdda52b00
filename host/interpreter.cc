#include "host/interpreter.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "host/cmd_environment.h"
#include "host/packages.h"
#include "host/rexx_api.h"
#include "host/screen.h"
#include "platform/tracked_output.h"

namespace host {

bool PrepareHost(std::string* error) {
  platform::SetUpStandardStreams([](std::string_view bytes) { Screen::Get().NoteOutput(bytes); });

  // The interpreter reads REGINA_OPTIONS once, at the first call into it (the
  // first registration below); the user's value comes back afterwards, so
  // that the commands a program runs see the environment the launcher got.
  const char* user_options = std::getenv("REGINA_OPTIONS");
  const std::optional<std::string> saved =
      user_options ? std::optional<std::string>(user_options) : std::nullopt;
  std::string options = "NOEXT_COMMANDS_AS_FUNCS";
  if (saved && !saved->empty()) options = *saved + " " + options;
  setenv("REGINA_OPTIONS", options.c_str(), 1);

  const bool registered = RegisterPackages(error);
  if (saved) {
    setenv("REGINA_OPTIONS", saved->c_str(), 1);
  } else {
    unsetenv("REGINA_OPTIONS");
  }
  if (!registered) return false;
  const APIRET rc = RexxRegisterSubcomExe(kCommandEnvironment, CommandHandler, nullptr);
  if (rc != RXSUBCOM_OK) {
    *error = std::string("cannot register the ") + kCommandEnvironment +
             " command environment (code " + std::to_string(rc) + ")";
    return false;
  }
  return true;
}

}  // namespace host
