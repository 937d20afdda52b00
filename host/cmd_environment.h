// The "CMD" command environment: where a REXX program's commands go.
//  - A leading "@" (which only stops the echo on OS/2) is dropped.
//  - "MODE cols rows" or "MODE cols,rows" asks the terminal for that window
//    size (nothing to do without a terminal) and gives 0; other parameters
//    give 1 and the ERROR condition.
//  - Every other command runs through /bin/sh -c; its exit status is the
//    return code, and a non-zero one raises ERROR. A command that cannot be
//    started gives a negative return code and FAILURE.
#ifndef HOST_CMD_ENVIRONMENT_H_
#define HOST_CMD_ENVIRONMENT_H_

#include <optional>
#include <string>
#include <string_view>

#include "host/rexx_api.h"
#include "host/screen.h"
#include "platform/terminal.h"

namespace host {

inline constexpr char kCommandEnvironment[] = "CMD";

// The screen-mode command, "MODE" in any letter case. nullopt when `command`
// is not one; `valid` false when its parameters are not two positive whole
// numbers (columns, then rows) separated by blanks or one comma.
struct ModeCommand {
  bool valid = false;
  platform::ScreenSize size;  // when valid
};
std::optional<ModeCommand> ParseModeCommand(std::string_view command);

struct CommandResult {
  enum class Condition { kNone, kError, kFailure };
  Condition condition = Condition::kNone;
  long rc = 0;
  // Why a command failed before it ran, for standard error; empty otherwise.
  std::string message;
};

// Carries out one command as described above and writes nothing itself; a
// shell command writes to the process's streams, so the caller flushes them
// first. Never throws.
CommandResult RunCommand(std::string_view command, Screen& screen);

// The handler registered as the "CMD" environment.
APIRET APIENTRY CommandHandler(PRXSTRING command, PUSHORT flags, PRXSTRING result);

}  // namespace host

#endif  // HOST_CMD_ENVIRONMENT_H_
