#include "host/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_terminal.h"

namespace host {
namespace {

using testing_support::FakeTerminal;

// Stands for the process's buffered output: flushing it reaches the screen.
std::string* pending_output = nullptr;
Screen* flushing_screen = nullptr;
void FlushPending() {
  if (pending_output && flushing_screen) {
    flushing_screen->NoteOutput(*pending_output);
    pending_output->clear();
  }
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pending_output = &pending_;
    flushing_screen = &screen_;
  }
  void TearDown() override {
    pending_output = nullptr;
    flushing_screen = nullptr;
  }

  FakeTerminal terminal_;
  Screen screen_{terminal_, FlushPending};
  std::string pending_;
};

TEST_F(ScreenTest, AsksOnceThenTracksThroughTheProgressLoop) {
  EXPECT_EQ(screen_.Cursor(), (platform::CursorPosition{10, 3}));
  for (int k = 1; k <= 1000; ++k) {
    const platform::CursorPosition at = screen_.Cursor();
    pending_ += " Converting PMMail file  ABCDEFG.MSG, No.  " + std::to_string(k) + "\n";
    screen_.MoveCursor({at.row, 1});
    ASSERT_EQ(screen_.Cursor(), (platform::CursorPosition{10, 1})) << k;
  }
  EXPECT_EQ(terminal_.queries, 1);
  // The size and mode were read once: nothing said they changed.
  EXPECT_EQ(terminal_.size_reads, 1);
  EXPECT_EQ(terminal_.mode_reads, 1);
}

// A resize, the terminal's time to look again, a command run from the
// program: each makes the next cursor call read the size and mode again;
// nothing else does.
TEST_F(ScreenTest, SizeAndModeAreReadAgainOnlyAfterWhatMayChangeThem) {
  screen_.Clear();
  const int before = terminal_.size_reads;
  screen_.MoveCursor({3, 1});
  screen_.Cursor();
  EXPECT_EQ(terminal_.size_reads, before);

  terminal_.size = platform::ScreenSize{10, 80};  // resized
  screen_.MoveCursor({20, 1});
  EXPECT_EQ(screen_.Cursor(), (platform::CursorPosition{10, 1}));  // clamped to the new size
  EXPECT_EQ(terminal_.size_reads, before + 1);

  terminal_.signalled = true;  // time to look again
  screen_.Cursor();
  EXPECT_EQ(terminal_.size_reads, before + 2);

  screen_.NoteForeignOutput();
  screen_.Cursor();
  EXPECT_EQ(terminal_.size_reads, before + 3);
  EXPECT_EQ(terminal_.mode_reads, terminal_.size_reads);
  screen_.Cursor();
  EXPECT_EQ(terminal_.size_reads, before + 3);
}

TEST_F(ScreenTest, ClearNeedsNoQueryAndBufferedOutputCountsBeforeReading) {
  screen_.Clear();
  EXPECT_EQ(terminal_.written, "\x1b[H\x1b[2J");
  pending_ += "\x1b[1;32;40m\n\n  title\n";  // not yet flushed when CURSOR is called
  EXPECT_EQ(screen_.Cursor(), (platform::CursorPosition{4, 1}));
  EXPECT_EQ(terminal_.queries, 0);
}

TEST_F(ScreenTest, MovesAreClampedAndWrittenAsTheTerminalWillDoThem) {
  screen_.Clear();
  terminal_.written.clear();
  screen_.MoveCursor({40, 1});
  screen_.MoveCursor({0, -3});
  EXPECT_EQ(terminal_.written, "\x1b[25;1H\x1b[1;1H");
  EXPECT_EQ(screen_.Cursor(), (platform::CursorPosition{1, 1}));
}

TEST_F(ScreenTest, ASilentTerminalCostsOneQueryPerRun) {
  terminal_.answer.reset();
  EXPECT_EQ(screen_.Cursor(), (platform::CursorPosition{1, 1}));  // assumed
  pending_ += "abc\n";
  EXPECT_EQ(screen_.Cursor(), (platform::CursorPosition{2, 1}));  // tracked from there
  screen_.NoteForeignOutput();
  screen_.Cursor();
  EXPECT_EQ(terminal_.queries, 1);
}

TEST_F(ScreenTest, ATerminalThatCannotBeAskedNowIsAskedLater) {
  terminal_.answer.reset();
  terminal_.outcome_without_answer = platform::Terminal::QueryOutcome::kCannotAsk;
  screen_.Cursor();
  screen_.NoteForeignOutput();
  terminal_.answer = platform::CursorPosition{4, 4};
  EXPECT_EQ(screen_.Cursor(), (platform::CursorPosition{4, 4}));
  EXPECT_EQ(terminal_.queries, 2);
}

TEST_F(ScreenTest, ForeignOutputAndResizeMakeItAskAgain) {
  screen_.Clear();
  screen_.NoteForeignOutput();
  EXPECT_EQ(screen_.Cursor(), (platform::CursorPosition{10, 3}));
  screen_.RequestSize({32, 80});
  EXPECT_NE(terminal_.written.find("\x1b[8;32;80t"), std::string::npos);
  // Not held back with other output: the size is read again soon after.
  EXPECT_EQ(terminal_.flushes, 1);
  screen_.Cursor();
  terminal_.size = platform::ScreenSize{40, 100};  // the user resized the window
  screen_.Cursor();
  EXPECT_EQ(terminal_.queries, 3);
}

TEST_F(ScreenTest, NoTerminal) {
  terminal_.present = false;
  EXPECT_EQ(screen_.Size(), platform::kDefaultScreenSize);
  screen_.Clear();
  screen_.MoveCursor({5, 5});
  screen_.RequestSize({32, 80});
  EXPECT_EQ(screen_.Cursor(), (platform::CursorPosition{1, 1}));
  EXPECT_EQ(terminal_.written, "");
  EXPECT_EQ(terminal_.queries, 0);
}

TEST_F(ScreenTest, SizeIsReportedAsTheDriverSaysIt) {
  terminal_.size = platform::ScreenSize{50, 0};
  EXPECT_EQ(screen_.Size(), (platform::ScreenSize{50, 0}));
  terminal_.size.reset();
  EXPECT_EQ(screen_.Size(), platform::kDefaultScreenSize);
}

}  // namespace
}  // namespace host
