#include "platform/shell_command.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ShellCommandTest, AShellThatCannotStart) {
  const ShellOutcome outcome = RunShellCommand("true", "/nonexistent/sh");
  EXPECT_FALSE(outcome.started);
  EXPECT_NE(outcome.error, 0);
}

}  // namespace
}  // namespace platform
