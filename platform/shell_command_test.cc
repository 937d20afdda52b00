#include "platform/shell_command.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ShellCommandTest, AShellThatCannotStart) {
  const ShellOutcome outcome = RunShellCommand("true", "/nonexistent/sh");
  EXPECT_FALSE(outcome.started);
  EXPECT_NE(outcome.error, 0);
}

TEST(ShellCommandTest, CapturedOutputAndStatus) {
  std::string output;
  ShellOutcome outcome = RunShellCommandCapturingOutput("printf 'a\\nb'; exit 3", &output);
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(output, "a\nb");

  // More than a pipe holds before the command ends.
  output.clear();
  outcome = RunShellCommandCapturingOutput("seq 1 100000", &output);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(output.size(), 588895u);
  EXPECT_TRUE(output.ends_with("\n99999\n100000\n"));

  output.clear();
  outcome = RunShellCommandCapturingOutput("true", &output, "/nonexistent/sh");
  EXPECT_FALSE(outcome.started);
  EXPECT_EQ(output, "");
}

}  // namespace
}  // namespace platform
