#include "host/cmd_environment.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "host/exits.h"
#include "host/rexx_boundary.h"
#include "platform/ascii.h"
#include "platform/decimal.h"
#include "platform/error_text.h"
#include "platform/shell_command.h"

namespace host {
namespace {

// The largest window the MODE command asks for; anything above is a typing error.
constexpr int kMaxModeValue = 9999;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<int> PositiveNumber(std::string_view text) {
  if (text.size() > 4) return std::nullopt;
  const auto value = platform::ParseDecimal(text, 1, kMaxModeValue);
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

}  // namespace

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
  return ModeCommand{true, platform::ScreenSize{*rows, *cols}};
}

CommandResult RunCommand(std::string_view command, Screen& screen) {
  using Condition = CommandResult::Condition;
  std::string_view text = TrimBlanks(command);
  if (!text.empty() && text.front() == '@') text.remove_prefix(1);

  if (auto mode = ParseModeCommand(text)) {
    if (!mode->valid) {
      return {Condition::kError, 1, "MODE: invalid parameters: " + std::string(text)};
    }
    screen.RequestSize(mode->size);
    return {Condition::kNone, 0, {}};
  }

  if (text.find('\0') != std::string_view::npos) {
    return {Condition::kFailure, -1, "a command holding a NUL character cannot be run"};
  }
  const platform::ShellOutcome outcome = platform::RunShellCommand(std::string(text));
  screen.NoteForeignOutput();
  if (!outcome.started) {
    return {Condition::kFailure, -outcome.error,
            "cannot start /bin/sh: " + platform::ErrorText(outcome.error)};
  }
  if (outcome.status != 0) return {Condition::kError, outcome.status, {}};
  return {Condition::kNone, 0, {}};
}

APIRET APIENTRY CommandHandler(PRXSTRING command, PUSHORT flags, PRXSTRING result) {
  CommandResult outcome{CommandResult::Condition::kFailure, -1, {}};
  try {
    const std::string_view text = command->strptr == nullptr
                                      ? std::string_view()
                                      : std::string_view(command->strptr, command->strlength);
    // The command's own output must follow what the program wrote before it.
    std::fflush(stdout);
    std::fflush(stderr);
    outcome = RunCommand(text, Screen::Get());
    if (!outcome.message.empty()) {
      std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, outcome.message.c_str());
    }
  } catch (...) {
    outcome = {CommandResult::Condition::kFailure, -1, {}};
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
  if (!SetResult(std::to_string(outcome.rc), result)) *flags = RXSUBCOM_FAILURE;
  NoteCommandFlags(*flags);
  return 0;
}

}  // namespace host
