#include "host/cmd_environment.h"

#include <gtest/gtest.h>

#include "tests/support/fake_terminal.h"

namespace host {
namespace {

TEST(ModeCommandTest, Table) {
  struct Case {
    const char* command;
    bool is_mode;
    bool valid;
    platform::ScreenSize size;
  };
  const Case cases[] = {
      {"MODE 80 32", true, true, {32, 80}},
      {"mode 132 32", true, true, {32, 132}},
      {"MODE 80,32", true, true, {32, 80}},
      {"  Mode   80 ,  32  ", true, true, {32, 80}},
      {"MODE\t100\t50", true, true, {50, 100}},
      {"MODE", true, false, {}},
      {"MODE 80", true, false, {}},
      {"MODE 80 32 1", true, false, {}},
      {"MODE 0 32", true, false, {}},
      {"MODE 80 -32", true, false, {}},
      {"MODE 80 3x", true, false, {}},
      {"MODE 80,,32", true, false, {}},
      {"MODE ,80 32", true, false, {}},
      {"MODE 80 32,", true, false, {}},
      {"MODE CO80,32", true, false, {}},
      {"MODE 10000 32", true, false, {}},
      {"MODE 80 ROWS", true, false, {}},
      {"MODEM 80 32", false, false, {}},
      {"echo MODE 80 32", false, false, {}},
      {"", false, false, {}},
  };
  for (const Case& c : cases) {
    const auto mode = ParseModeCommand(c.command);
    EXPECT_EQ(mode.has_value(), c.is_mode) << c.command;
    if (!mode) continue;
    EXPECT_EQ(mode->valid, c.valid) << c.command;
    if (c.valid) {
      EXPECT_EQ(mode->size, c.size) << c.command;
    }
  }
}

using RecordingTerminal = testing_support::FakeTerminal;

void NoFlush() {}

TEST(RunCommandTest, ModeGoesToTheTerminal) {
  using Condition = CommandResult::Condition;
  RecordingTerminal terminal;
  Screen screen(terminal, NoFlush);
  CommandResult result = RunCommand("@MODE 80 32", screen);
  EXPECT_EQ(result.condition, Condition::kNone);
  EXPECT_EQ(result.rc, 0);
  EXPECT_EQ(terminal.written, "\x1b[8;32;80t");

  result = RunCommand("@MODE 80", screen);
  EXPECT_EQ(result.condition, Condition::kError);
  EXPECT_NE(result.rc, 0);
  EXPECT_EQ(terminal.written, "\x1b[8;32;80t");  // nothing more was sent

  terminal.present = false;
  result = RunCommand("MODE 132,32", screen);
  EXPECT_EQ(result.condition, Condition::kNone);
  EXPECT_EQ(result.rc, 0);
}

TEST(RunCommandTest, ShellCommandsGiveTheirStatus) {
  using Condition = CommandResult::Condition;
  RecordingTerminal terminal;
  terminal.present = false;
  Screen screen(terminal, NoFlush);
  const std::tuple<const char*, Condition, long> cases[] = {
      {"true", Condition::kNone, 0},
      {"@exit 3", Condition::kError, 3},
      {"  @ exit 4", Condition::kError, 4},
      {"kill -9 $$", Condition::kError, 128 + 9},
      {"no_such_command_here 2>/dev/null", Condition::kError, 127},
      {"", Condition::kNone, 0},
      {"@", Condition::kNone, 0},
  };
  for (const auto& [command, condition, rc] : cases) {
    const CommandResult result = RunCommand(command, screen);
    EXPECT_EQ(result.condition, condition) << command;
    EXPECT_EQ(result.rc, rc) << command;
  }
  const CommandResult nul = RunCommand(std::string_view("true\0; exit 5", 13), screen);
  EXPECT_EQ(nul.condition, Condition::kFailure);
  EXPECT_LT(nul.rc, 0);
}

}  // namespace
}  // namespace host
