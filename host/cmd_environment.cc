/*
 * Runs the commands a REXX program issues. The interpreter calls CommandHandler, which passes the
 * text to RunCommand and turns the outcome into a return code and flags. RunCommand handles MODE
 * itself as a request to the screen and gives the rest to the shell; when the command ends in a
 * pipe to RXQUEUE, only the part before the pipe is run, and its captured output comes back as
 * lines. CommandHandler then puts these on the current queue, so no RXQUEUE process is started.
 */
#include "host/cmd_environment.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "host/data_queue.h"
#include "host/exits.h"
#include "host/rexx_boundary.h"
#include "platform/processes.h"
#include "platform/text.h"

namespace host {
namespace {

// The largest window the MODE command asks for; anything above is a typing error.
constexpr int kMaxModeValue = 9999;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// What the shell takes for a blank between words.
bool IsShellBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Compares a prefix only, and `upper_word` must be in capitals already. "RXQUEUES" passes too, so
// ParseQueueTail looks at the character that follows.
bool StartsWithWord(std::string_view text, std::string_view upper_word) {
  if (text.size() < upper_word.size()) return false;
  for (size_t i = 0; i < upper_word.size(); ++i) {
    if (platform::AsciiUpper(text[i]) != upper_word[i]) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

CommandResult Result(CommandResult::Condition condition, long rc, std::string message = {}) {
  CommandResult result;
  result.condition = condition;
  result.rc = rc;
  result.message = std::move(message);
  return result;
}

std::optional<int> PositiveNumber(std::string_view text) {
  // Four digits reach kMaxModeValue, so longer text is refused unparsed, even "00080".
  if (text.size() > 4) return std::nullopt;
  const auto value = platform::ParseDecimal(text, 1, kMaxModeValue);
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

}  // namespace

// Without a value the text is no MODE command and goes on to the shell. A default ModeCommand
// means it is one, but with wrong parameters, which RunCommand reports as an error.
std::optional<ModeCommand> ParseModeCommand(std::string_view command) {
  command = TrimBlanks(command);
  if (command.size() < 4) return std::nullopt;
  for (size_t i = 0; i < 4; ++i) {
    if (platform::AsciiUpper(command[i]) != "MODE"[i]) return std::nullopt;
  }
  if (command.size() > 4 && !IsBlank(command[4])) return std::nullopt;

  // The parameters: two fields, separated by blanks or by one comma (with
  // blanks around it allowed).
  std::string_view rest = TrimBlanks(command.substr(4));
  std::vector<std::string_view> fields;
  bool comma_seen = false;
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end]) && rest[end] != ',') ++end;
    fields.push_back(rest.substr(0, end));
    rest = TrimBlanks(rest.substr(end));
    if (!rest.empty() && rest.front() == ',') {
      // A second comma, or one with no field before it, is an error: "80,,25" and ",25" both end
      // here. Returning also ends the loop, which would otherwise make no progress at a comma.
      if (comma_seen || fields.back().empty()) return ModeCommand{};
      comma_seen = true;
      rest = TrimBlanks(rest.substr(1));
      if (rest.empty()) return ModeCommand{};
    }
  }
  if (fields.size() != 2) return ModeCommand{};
  auto cols = PositiveNumber(fields[0]);
  auto rows = PositiveNumber(fields[1]);
  if (!cols || !rows) return ModeCommand{};
  // The command names columns first, ScreenSize takes rows first: "mode 80,25" becomes {25, 80}.
  return ModeCommand{true, platform::ScreenSize{*rows, *cols}};
}

std::optional<QueueTail> ParseQueueTail(std::string_view command) {
  // Only the last stage of a pipeline can be the queue: "ls | sort | rxqueue /lifo" leaves "ls |
  // sort " to run, with lifo set.
  const size_t bar = command.rfind('|');
  if (bar == std::string_view::npos) return std::nullopt;
  std::string_view tail = command.substr(bar + 1);
  while (!tail.empty() && IsShellBlank(tail.front())) tail.remove_prefix(1);
  if (!StartsWithWord(tail, "RXQUEUE")) return std::nullopt;
  tail.remove_prefix(7);
  if (!tail.empty() && !IsShellBlank(tail.front())) return std::nullopt;

  std::vector<std::string_view> words;
  while (!tail.empty()) {
    size_t end = 0;
    while (end < tail.size() && !IsShellBlank(tail[end])) ++end;
    if (end > 0) words.push_back(tail.substr(0, end));
    tail.remove_prefix(end);
    while (!tail.empty() && IsShellBlank(tail.front())) tail.remove_prefix(1);
  }
  // The switch stands first, or after the queue name.
  std::string_view option;
  if (!words.empty()) option = words[0].starts_with('/') ? words[0] : std::string_view();
  if (option.empty() && words.size() > 1) option = words[1];
  return QueueTail{command.substr(0, bar), StartsWithWord(option, "/LIFO")};
}

// A final newline adds no empty line: "a\r\nb\n" gives "a" and "b", while "\n\n" gives two empty
// lines. A carriage return is dropped only before a newline, so an unterminated last line keeps
// its own.
std::vector<std::string> OutputLines(std::string_view output) {
  std::vector<std::string> lines;
  while (!output.empty()) {
    const size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return lines;
}

CommandResult RunCommand(std::string_view command, Screen& screen) {
  using Condition = CommandResult::Condition;
  std::string_view text = TrimBlanks(command);
  if (!text.empty() && text.front() == '@') text.remove_prefix(1);

  if (auto mode = ParseModeCommand(text)) {
    if (!mode->valid) {
      return Result(Condition::kError, 1, "MODE: invalid parameters: " + std::string(text));
    }
    screen.RequestSize(mode->size);
    return Result(Condition::kNone, 0);
  }

  // The shell receives its command as a zero-terminated string and would run only the part before
  // the NUL.
  if (text.find('\0') != std::string_view::npos) {
    return Result(Condition::kFailure, -1, "a command holding a NUL character cannot be run");
  }
  const std::optional<QueueTail> tail = ParseQueueTail(text);
  std::string output;
  const platform::ShellOutcome outcome =
      tail ? platform::RunShellCommandCapturingOutput(std::string(tail->rest), &output)
           : platform::RunShellCommand(std::string(text));
  // Comes before the check of the outcome, so the screen is told even if the shell did not start.
  screen.NoteForeignOutput();
  if (!outcome.started) {
    // The negated error number keeps this apart from an exit status: ENOENT, 2 on Linux, gives -2
    // as a failure, while a command that exits with 2 gives 2 as an error.
    return Result(Condition::kFailure, -outcome.error,
                  "cannot start /bin/sh: " + platform::ErrorText(outcome.error));
  }
  CommandResult result =
      Result(outcome.status != 0 ? Condition::kError : Condition::kNone, outcome.status);
  if (tail) {
    result.queue_lines = OutputLines(output);
    result.lifo = tail->lifo;
  }
  return result;
}

APIRET APIENTRY CommandHandler(PRXSTRING command, PUSHORT flags, PRXSTRING result) {
  CommandResult outcome = Result(CommandResult::Condition::kFailure, -1);
  try {
    // A null string counts as an empty command, whatever its length field says.
    const std::string_view text = command->strptr == nullptr
                                      ? std::string_view()
                                      : std::string_view(command->strptr, command->strlength);
    // The command's own output must follow what the program wrote before it.
    std::fflush(stdout);
    std::fflush(stderr);
    outcome = RunCommand(text, Screen::Get());
    // On the program's current queue, where the interpreter's own
    // environments put such lines.
    if (!outcome.queue_lines.empty() &&
        !AddToQueue(CurrentQueue(), outcome.queue_lines, outcome.lifo)) {
      outcome = Result(CommandResult::Condition::kFailure, -1, "the output could not be queued");
    }
    if (!outcome.message.empty()) {
      std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, outcome.message.c_str());
    }
  } catch (...) {
    // No exception may pass into the interpreter that called this handler, so each one becomes a
    // failure with code -1.
    outcome = Result(CommandResult::Condition::kFailure, -1);
  }
  switch (outcome.condition) {
    case CommandResult::Condition::kNone:
      *flags = RXSUBCOM_OK;
      break;
    case CommandResult::Condition::kError:
      *flags = RXSUBCOM_ERROR;
      break;
    case CommandResult::Condition::kFailure:
      *flags = RXSUBCOM_FAILURE;
      break;
  }
  // The program reads the return code as decimal text. If that cannot be stored, the flag set
  // above is replaced by failure, so NoteCommandFlags has to come after this.
  if (!SetResult(std::to_string(outcome.rc), result)) *flags = RXSUBCOM_FAILURE;
  NoteCommandFlags(*flags);
  return 0;
}

}  // namespace host
