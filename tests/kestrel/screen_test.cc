// What the user sees of kestrel on a terminal: colours, the title bar, the
// progress line, the summary, the screen-mode request, Ctrl+C and the error
// report, through a pseudo-terminal and a terminal emulator.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/kestrel/message_folder.h"
#include "tests/support/pty_session.h"

namespace kestrel_test {
namespace {

using testing_support::PtyOptions;
using testing_support::PtySession;

constexpr int kBlack = 0, kRed = 1, kGreen = 2, kYellow = 3, kBright = 8;

PtyOptions OnScreen(const MessageFolder& folder, int rows = 25, int cols = 80) {
  PtyOptions options;
  options.rows = rows;
  options.cols = cols;
  options.cwd = folder.path();
  options.env.emplace("TZ", "UTC");
  return options;
}

// Writes a big message file without holding it whole.
void AddBigMessage(const MessageFolder& folder, const std::string& name, const std::string& line,
                   size_t lines) {
  std::ofstream out(folder.path() / name, std::ios::binary);
  out << "Subject: big\r\n\r\n";
  for (size_t i = 0; i < lines; ++i) out << line;
}

TEST(ScreenTest, BannerColoursAndTitleBar) {
  MessageFolder folder;
  folder.Add("A.MSG", "Subject: a\r\n\r\nbody\r\n");
  PtySession screen({KestrelPath().string()}, OnScreen(folder));
  ASSERT_EQ(screen.WaitExit(), 0) << screen.ScreenText();

  int title = screen.RowWith("KESTREL");
  ASSERT_GE(title, 0) << screen.ScreenText();
  EXPECT_EQ(screen.RowText(title), std::string(25, ' ') + "KESTREL");
  // Two blanks in green on black, then 53 columns of yellow on red.
  for (int col = 0; col < 2; ++col) {
    EXPECT_EQ(screen.CellAt(title, col).bg, kBlack) << col;
    EXPECT_EQ(screen.CellAt(title, col).intense_fg(), kGreen + kBright) << col;
  }
  for (int col = 2; col < 55; ++col) {
    EXPECT_EQ(screen.CellAt(title, col).bg, kRed) << col;
    EXPECT_EQ(screen.CellAt(title, col).intense_fg(), kYellow + kBright) << col;
  }
  EXPECT_NE(screen.CellAt(title, 55).bg, kRed);

  EXPECT_EQ(screen.RowText(title + 1),
            " KESTREL converts PMMail *.msg files to Mozilla/Thunderbird format.");
  EXPECT_EQ(screen.CellAt(title + 1, 1).intense_fg(), kYellow + kBright);
  EXPECT_EQ(screen.CellAt(title + 1, 1).bg, kBlack);
  EXPECT_EQ(screen.RowText(title + 2), "");
  EXPECT_EQ(screen.RowText(title + 3), " Searching for and converting all *.msg message files");

  // The sentences of the summary are yellow, the rest of the row green again.
  int found = screen.RowWith(" Found  1 *.msg files");
  ASSERT_GT(found, title + 3) << screen.ScreenText();
  EXPECT_EQ(screen.CellAt(found, 1).intense_fg(), kYellow + kBright);
  EXPECT_EQ(screen.CellAt(found, 75).intense_fg(), kGreen + kBright);
  EXPECT_EQ(screen.CellAt(found, 75).bg, kBlack);
}

TEST(ScreenTest, ProgressLineIsRewrittenOnOneRowThenWipedForTheSummary) {
  MessageFolder folder;
  for (char name = 'A'; name <= 'H'; ++name) {
    folder.Add(std::string(1, name) + ".MSG", "Subject: small\r\n\r\nbody\r\n");
  }
  // Message 9 has the longest name; message 10 is big, so that its progress
  // line stays on the screen while it is copied.
  folder.Add("I-LONGER-NAME.MSG", "Subject: longer\r\n\r\nbody\r\n");
  AddBigMessage(folder, "J.MSG", "Some text of a long message, line after line.\r\n", 1000000);

  PtySession screen({KestrelPath().string()}, OnScreen(folder));
  ASSERT_TRUE(screen.WaitForText("No.  10")) << screen.ScreenText();
  int searching = screen.RowWith(" Searching for and converting");
  ASSERT_GE(searching, 0) << screen.ScreenText();
  int progress = screen.RowWith("Converting PMMail file");
  EXPECT_EQ(progress, searching + 1) << screen.ScreenText();
  // Nothing of message 9's longer line is left behind.
  EXPECT_EQ(screen.RowText(progress), " Converting PMMail file  J.MSG, No.  10")
      << screen.ScreenText();
  for (int row = progress + 1; row < screen.rows(); ++row) {
    EXPECT_EQ(screen.RowText(row), "") << row << "\n" << screen.ScreenText();
  }

  ASSERT_EQ(screen.WaitExit(std::chrono::seconds(60)), 0) << screen.ScreenText();
  EXPECT_EQ(screen.RowWith("Converting"), -1) << screen.ScreenText();
  EXPECT_EQ(screen.RowText(progress), "") << screen.ScreenText();
  EXPECT_EQ(screen.RowText(progress + 1),
            " Found  10 *.msg files and saved them in \"converted.msgs\".");
  EXPECT_EQ(screen.RowText(progress + 2),
            " Names of converted files are listed in \"converted.files\".");
  EXPECT_EQ(screen.RowText(progress + 3), "");
  EXPECT_EQ(screen.RowText(progress + 4),
            " After you verify the conversion, you can rename \"converted.msgs\"");
  EXPECT_EQ(screen.RowText(progress + 5),
            " and copy the renamed file to your directory for Mozilla/Thunderbird mail.");
}

// With nothing found no progress line was written; the summary still follows
// the banner, below the (blank) row where a progress line would have stood.
TEST(ScreenTest, NoMessagesGiveTheSummaryBelowTheBanner) {
  MessageFolder folder;
  PtySession screen({KestrelPath().string()}, OnScreen(folder));
  ASSERT_EQ(screen.WaitExit(), 0) << screen.ScreenText();
  int searching = screen.RowWith(" Searching for and converting");
  ASSERT_GE(searching, 0) << screen.ScreenText();
  EXPECT_EQ(screen.RowText(searching + 1), "") << screen.ScreenText();
  EXPECT_EQ(screen.RowText(searching + 2),
            " Found  0 *.msg files and saved them in \"converted.msgs\".")
      << screen.ScreenText();
}

// The line naming a file that cannot be read stays on its row; the progress
// goes on below it, and the summary counts the file.
TEST(ScreenTest, UnreadableFileStaysNamedAboveTheProgressRow) {
  MessageFolder folder;
  folder.Add("A.MSG", "Subject: a\r\n\r\nbody\r\n");
  folder.AddUnreadable("B.MSG");
  folder.Add("C.MSG", "Subject: c\r\n\r\nbody\r\n");
  PtySession screen({KestrelPath().string()}, OnScreen(folder));
  int code = screen.WaitExit();
  int searching = screen.RowWith(" Searching for and converting");
  ASSERT_GE(searching, 0) << screen.ScreenText();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(screen.RowText(searching + 1),
            " Could not read PMMail file  B.MSG: No such device or address");
  EXPECT_EQ(screen.RowText(searching + 2), "") << screen.ScreenText();
  EXPECT_EQ(screen.RowText(searching + 3),
            " Found  3 *.msg files and saved 2 of them in \"converted.msgs\";")
      << screen.ScreenText();
  EXPECT_EQ(screen.RowText(searching + 4), " 1 could not be read (named above).");
}

// Without a terminal the cursor moves act on nothing, so standard output
// holds every line the program writes, escape sequences and all.
TEST(ScreenTest, RedirectedOutputHoldsEveryLine) {
  MessageFolder folder;
  folder.Add("LONGER-NAME.MSG", "Subject: a\r\n\r\nbody\r\n");
  folder.Add("X.MSG", "Subject: b\r\n\r\nbody\r\n");
  testing_support::ProcessResult run = folder.Run();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");

  const std::string g = "\x1b[1;32;40m", y = "\x1b[1;33;40m", r = "\x1b[1;33;41m";
  const std::string lines[] = {
      g,
      g,
      "\r",
      "\r",
      "  " + r + std::string(23, ' ') + "KESTREL" + std::string(23, ' ') + g,
      y + " KESTREL converts PMMail *.msg files to Mozilla/Thunderbird format." + g,
      "\r",
      y + " Searching for and converting all *.msg message files" + g,
      " Converting PMMail file  LONGER-NAME.MSG, No.  1",
      " Converting PMMail file  X.MSG, No.  2          ",  // padded to the longer one
      std::string(79, ' '),
      y + " Found  2 *.msg files and saved them in \"converted.msgs\"." + g,
      y + " Names of converted files are listed in \"converted.files\"." + g,
      "\r",
      y + " After you verify the conversion, you can rename \"converted.msgs\"" + g,
      y + " and copy the renamed file to your directory for Mozilla/Thunderbird mail." + g,
  };
  std::string expected;
  for (const std::string& line : lines) expected += line + "\n";
  EXPECT_EQ(run.out, expected);
}

// Standard output redirected to a file while the terminal is there: the file
// holds what a run without a terminal writes, byte for byte, and the screen
// only shows that it was cleared.
TEST(ScreenTest, OutputRedirectedFromTheTerminalHoldsWhatARunWithoutOneWrites) {
  MessageFolder on_terminal, plain;
  for (MessageFolder* folder : {&on_terminal, &plain}) {
    folder->Add("A.MSG", "Subject: a\r\n\r\nbody\r\n");
    folder->AddUnreadable("B.MSG");
    folder->Add("LONGER-NAME.MSG", "Subject: c\r\n\r\nbody\r\n");
  }
  PtyOptions options = OnScreen(on_terminal);
  options.stdout_to_file = true;
  options.stdout_path = on_terminal.path() / "screen.txt";
  PtySession screen({KestrelPath().string()}, options);
  EXPECT_EQ(screen.WaitExit(), 1);
  const testing_support::ProcessResult run = plain.Run();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(ReadFile(options.stdout_path), run.out);
  for (int row = 0; row < screen.rows(); ++row) {
    EXPECT_EQ(screen.RowText(row), "") << row << "\n" << screen.ScreenText();
  }
  EXPECT_EQ(screen.Cursor(), std::make_pair(0, 0));
  EXPECT_EQ(on_terminal.Mailbox(), plain.Mailbox());
}

TEST(ScreenTest, ScreenModeIsRequestedOnlyBelowThirtyTwoRows) {
  struct Case {
    int rows, cols;
    std::vector<std::pair<int, int>> requests;  // {rows, cols}
  } cases[] = {
      {25, 80, {{32, 80}}},
      {25, 132, {{32, 132}}},
      {32, 80, {}},
      {50, 80, {}},
  };
  for (const Case& c : cases) {
    MessageFolder folder;
    folder.Add("A.MSG", "Subject: a\r\n\r\nbody\r\n");
    PtySession screen({KestrelPath().string()}, OnScreen(folder, c.rows, c.cols));
    EXPECT_EQ(screen.WaitExit(), 0) << c.rows << "x" << c.cols << "\n" << screen.ScreenText();
    EXPECT_EQ(screen.ResizeRequests(), c.requests) << c.rows << "x" << c.cols;
    EXPECT_GE(screen.RowWith(" Found  1 *.msg files"), 0) << c.rows << "x" << c.cols;
  }
}

// Ctrl+C, and each signal that ends a run, in the middle of a long record:
// the run ends with 130 and the record in work is cut away again, so that no
// part of a message is left in the mailbox.
TEST(ScreenTest, CtrlCOrASignalDuringTheLoopEndsTheRunWithOnlyWholeRecords) {
  struct Case {
    const char* what;
    int signo;  // 0: Ctrl+C typed on the terminal
  } cases[] = {{"Ctrl+C", 0}, {"SIGHUP", SIGHUP}, {"SIGTERM", SIGTERM}, {"SIGQUIT", SIGQUIT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageFolder folder;
    // Every line is escaped, which keeps the copy busy for a while.
    AddBigMessage(folder, "A.MSG", "From the archive\r\n", 4000000);
    folder.Add("B.MSG", "Subject: b\r\n\r\nnever reached\r\n");
    const std::filesystem::path box = folder.path() / "converted.msgs";

    PtySession screen({KestrelPath().string()}, OnScreen(folder));
    ASSERT_TRUE(screen.WaitForText("No.  1")) << screen.ScreenText();
    int progress = screen.RowWith("Converting PMMail file");
    // The copy is quick: the run is held still once its record is under way,
    // so that the key surely arrives in the middle of it.
    std::error_code error;
    for (int wait = 0; wait < 10000 && (std::filesystem::file_size(box, error) == 0 || error);
         ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    screen.Signal(SIGSTOP);
    const uintmax_t at_stop = std::filesystem::file_size(box, error);
    if (c.signo == 0) {
      screen.Type("\x03");
    } else {
      screen.Signal(c.signo);
    }
    screen.Signal(SIGCONT);
    EXPECT_EQ(screen.WaitExit(), 130) << screen.ScreenText();
    if (at_stop >= size_t{4000000} * 19) continue;  // the copy ended before the key

    // The terminal itself echoes the key as "^C" where the cursor stands.
    std::string row = screen.RowText(progress);
    if (row.starts_with("^C")) row.erase(0, 2);
    EXPECT_TRUE(row.starts_with("Ctrl+Break pressed. Exiting...")) << screen.ScreenText();
    EXPECT_TRUE(screen.RowText(progress + 1)
                    .starts_with(" PMMail file  A.MSG, No.  1 was not converted; the mailbox "
                                 "ends with"))
        << screen.ScreenText();
    EXPECT_TRUE(screen.RowText(progress + 2).starts_with(" the last whole message."))
        << screen.ScreenText();
    EXPECT_EQ(screen.RowWith("Found"), -1) << screen.ScreenText();
    EXPECT_EQ(folder.Mailbox(), "");
    EXPECT_EQ(folder.List(), "Files converted in this directory:\r\n\r\r\n");
  }
}

// A pseudo-terminal nobody sized reports a width of 0; the program takes the
// usual 25 x 80 screen for it instead of failing on "MODE 0 32".
TEST(ScreenTest, ATerminalThatReportsNoSizeGetsTheUsualScreen) {
  MessageFolder folder;
  folder.Add("A.MSG", "Subject: a\r\n\r\nbody\r\n");
  PtyOptions options = OnScreen(folder);
  options.reported_cols = 0;
  PtySession screen({KestrelPath().string()}, options);
  EXPECT_EQ(screen.WaitExit(), 0) << screen.ScreenText();
  EXPECT_EQ(screen.ResizeRequests(), (std::vector<std::pair<int, int>>{{32, 80}}));
  EXPECT_EQ(screen.RowWith("Error"), -1) << screen.ScreenText();
  EXPECT_GE(screen.RowWith(" Found  1 *.msg files and saved them"), 0) << screen.ScreenText();
  EXPECT_NE(folder.Mailbox().find("\r\nbody\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrel_test
