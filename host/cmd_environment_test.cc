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

TEST(QueueTailTest, Table) {
  struct Case {
    const char* command;
    bool is_tail;
    const char* rest;
    bool lifo;
  };
  const Case cases[] = {
      {"ls | rxqueue", true, "ls ", false},
      {"ls |rxqueue", true, "ls ", false},
      {"ls | RxQueue", true, "ls ", false},
      {"ls |\trxqueue\t", true, "ls ", false},
      {"ls | rxqueue myq", true, "ls ", false},
      {"ls | rxqueue /fifo", true, "ls ", false},
      {"ls | rxqueue /LIFO", true, "ls ", true},
      {"ls | rxqueue /lifo myq", true, "ls ", true},
      {"ls | rxqueue myq /Lifo", true, "ls ", true},
      {"ls | rxqueue myq /clear", true, "ls ", false},
      {"ls | rxqueue a b /lifo", true, "ls ", false},  // the switch stands first or second
      {"a | b | rxqueue", true, "a | b ", false},      // the last bar
      {"| rxqueue", true, "", false},
      {"ls | rxqueue/lifo", false, "", false},
      {"ls | rxqueue.exe", false, "", false},
      {"ls | /usr/bin/rxqueue", false, "", false},
      {"ls | rxqueue | sort", false, "", false},
      {"echo '| rxqueue'", false, "", false},
      {"ls | rxque", false, "", false},
      {"rxqueue", false, "", false},
      {"ls", false, "", false},
  };
  for (const Case& c : cases) {
    const auto tail = ParseQueueTail(c.command);
    ASSERT_EQ(tail.has_value(), c.is_tail) << c.command;
    if (!tail) continue;
    EXPECT_EQ(tail->rest, c.rest) << c.command;
    EXPECT_EQ(tail->lifo, c.lifo) << c.command;
  }
}

TEST(QueueTailTest, OutputLines) {
  using Lines = std::vector<std::string>;
  const std::pair<std::string_view, Lines> cases[] = {
      {"", {}},
      {"a\nb\nc\n", {"a", "b", "c"}},
      {"a\n\nc", {"a", "", "c"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\n", {"a\rb"}},
      {"\n", {""}},
      {"last\r", {"last\r"}},
  };
  for (const auto& [output, lines] : cases) {
    EXPECT_EQ(OutputLines(output), lines) << output;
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

TEST(RunCommandTest, AQueueTailLeavesTheOutputLinesForTheQueue) {
  using Condition = CommandResult::Condition;
  RecordingTerminal terminal;
  terminal.present = false;
  Screen screen(terminal, NoFlush);
  CommandResult result = RunCommand("printf 'a\\nb\\n' | rxqueue /lifo", screen);
  EXPECT_EQ(result.condition, Condition::kNone);
  EXPECT_EQ(result.queue_lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(result.lifo);

  result = RunCommand("echo x; exit 3 | rxqueue", screen);
  EXPECT_EQ(result.condition, Condition::kError);
  EXPECT_EQ(result.rc, 3);
  EXPECT_EQ(result.queue_lines, (std::vector<std::string>{"x"}));
  EXPECT_FALSE(result.lifo);

  EXPECT_TRUE(RunCommand("true", screen).queue_lines.empty());
}

}  // namespace
}  // namespace host
