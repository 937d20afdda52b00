// The "CMD" command environment: where a REXX program's commands go.
//  - A leading "@" (which only stops the echo on OS/2) is dropped.
//  - "MODE cols rows" or "MODE cols,rows" asks the terminal for that window
//    size (nothing to do without a terminal) and gives 0; other parameters
//    give 1 and the ERROR condition.
//  - Every other command runs through /bin/sh -c; its exit status is the
//    return code, and a non-zero one raises ERROR. A command that cannot be
//    started gives a negative return code and FAILURE.
//  - A command ending in "| rxqueue" runs without that tail, and the lines of
//    its standard output go onto the program's current queue, as the
//    interpreter's own environments do it (no queue daemon is involved).
#ifndef HOST_CMD_ENVIRONMENT_H_
#define HOST_CMD_ENVIRONMENT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/screen.h"
#include "platform/terminal.h"
#include "rexx/api.h"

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

// The queue tail of a command, as the interpreter's own environments see it:
// the last "|" of the command, blanks, the word RXQUEUE in any case, then
// nothing or blanks and a queue name and/or a switch (/FIFO, /LIFO, /CLEAR).
// The name is not used (the lines go to the current queue whatever it says);
// /LIFO stacks the lines, anything else queues them. nullopt for a command
// without one, such as "rxqueue/lifo", "a | /usr/bin/rxqueue" or
// "echo '| rxqueue'".
struct QueueTail {
  std::string_view rest;  // the command before the "|"
  bool lifo = false;
};
std::optional<QueueTail> ParseQueueTail(std::string_view command);

// A command's output as queue lines: split at LF, a CR before the LF
// dropped, empty lines kept, an unterminated last line kept.
std::vector<std::string> OutputLines(std::string_view output);

struct CommandResult {
  enum class Condition { kNone, kError, kFailure };
  Condition condition = Condition::kNone;
  long rc = 0;
  // Why a command failed before it ran, for standard error; empty otherwise.
  std::string message;
  // The lines a command with a queue tail leaves for the program's queue,
  // in their order of output; stacked in reverse when `lifo`.
  std::vector<std::string> queue_lines;
  bool lifo = false;
};

// Carries out one command as described above and writes nothing itself (nor
// queues anything); a shell command writes to the process's streams, so the
// caller flushes them first.
CommandResult RunCommand(std::string_view command, Screen& screen);

// The handler registered as the "CMD" environment.
APIRET APIENTRY CommandHandler(PRXSTRING command, PUSHORT flags, PRXSTRING result);

}  // namespace host

#endif  // HOST_CMD_ENVIRONMENT_H_
