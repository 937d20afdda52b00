#include "platform/processes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace platform {
namespace {

TEST(RunInChildTest, AnswerErrorsAndExitStatus) {
  const std::string big(1 << 20, 'x');  // more than a pipe holds, on both pipes
  const ChildOutcome outcome = RunInChild([&](ChildPipe& pipe) {
    std::fputs("to stderr\n", stderr);
    std::fwrite(big.data(), 1, big.size(), stderr);
    return pipe.Write("answer") && pipe.Write(big) ? 7 : 1;
  });
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.exit_status, 7);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.answer, "answer" + big);
  EXPECT_EQ(outcome.errors, "to stderr\n" + big);
}

TEST(RunInChildTest, ACrashInTheChildIsReportedNotShared) {
  const ChildOutcome outcome = RunInChild([](ChildPipe& pipe) {
    pipe.Write("before");
    std::raise(SIGSEGV);
    return 0;
  });
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.signal, SIGSEGV);
  EXPECT_EQ(outcome.answer, "before");
  EXPECT_EQ(SignalText(outcome.signal), "Segmentation fault");
}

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
