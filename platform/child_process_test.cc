#include "platform/child_process.h"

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

}  // namespace
}  // namespace platform
