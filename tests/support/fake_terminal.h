// A terminal for unit tests: it records what is written to it and answers the
// cursor query as the test says.
#ifndef TESTS_SUPPORT_FAKE_TERMINAL_H_
#define TESTS_SUPPORT_FAKE_TERMINAL_H_

#include <optional>
#include <string>

#include "platform/terminal.h"

namespace testing_support {

class FakeTerminal : public platform::Terminal {
 public:
  bool available() const override { return present; }
  std::optional<platform::ScreenSize> Size() override {
    ++size_reads;
    return size;
  }
  bool LineFeedReturns() override {
    ++mode_reads;
    return true;
  }
  // A resize (the test sets `size`) is seen at the next look, as on a real
  // terminal once its time to look again has come; `signalled` asks for a look.
  bool MayHaveChanged() override {
    const bool changed = signalled || size != size_at_last_check;
    signalled = false;
    size_at_last_check = size;
    return changed;
  }
  void Write(std::string_view bytes) override { written += bytes; }
  void Flush() override { ++flushes; }
  QueryOutcome QueryCursor(std::chrono::milliseconds, platform::CursorPosition* position) override {
    ++queries;
    written += "<query>";
    if (answer) *position = *answer;
    return answer ? QueryOutcome::kAnswered : outcome_without_answer;
  }

  bool present = true;
  std::optional<platform::ScreenSize> size = platform::ScreenSize{25, 80};
  std::optional<platform::CursorPosition> answer = platform::CursorPosition{10, 3};
  QueryOutcome outcome_without_answer = QueryOutcome::kNoAnswer;
  std::string written;
  int queries = 0;
  int flushes = 0;
  int size_reads = 0;
  int mode_reads = 0;
  bool signalled = true;  // the first check sees a change, as the real one does
  std::optional<platform::ScreenSize> size_at_last_check;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_FAKE_TERMINAL_H_
