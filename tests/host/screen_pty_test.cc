// The screen functions on an emulated terminal: what the user sees, where the
// cursor is, and how often the terminal is asked.
#include <chrono>
#include <csignal>

#include "tests/support/packing.h"

namespace host_tests {
namespace {

using testing_support::PtyOptions;
using testing_support::PtySession;
using PackedProgramTest = testing_support::PackingTest;

using namespace std::chrono_literals;

// The progress display's shape: read the cursor, write a line, go back to
// the start of its row; at the end wipe the row and write below it.
constexpr char kProgressLoop[] =
    "parse arg clear steps\n"
    "if clear = 'clear' then call SysCls\n"
    "say 'banner 1'\n"
    "say 'banner 2'\n"
    "do k = 1 to steps\n"
    "  cursor = CURSOR()\n"
    "  parse var cursor row col\n"
    "  call lineout , ' Converting PMMail file  ABCDEFG.MSG, No.  ' || k\n"
    "  call CURSOR row, 1\n"
    "end\n"
    "call CURSOR row, 1\n"
    "call lineout , copies(' ', 79)\n"
    "say 'done at' row\n";

TEST_F(PackedProgramTest, SysTextScreenSizeGivesTheTerminalsSize) {
  const auto exe = PackProgram("size", "say 'size=' || SysTextScreenSize() || '.'\n");
  struct Case {
    int rows, cols, reported_cols;
    const char* text;
  };
  const Case cases[] = {{25, 80, -1, "size=25 80."},
                        {32, 132, -1, "size=32 132."},
                        // A terminal that reports a zero size gets the usual one.
                        {30, 100, 0, "size=25 80."}};
  for (const Case& c : cases) {
    PtyOptions options = Screen(c.rows, c.cols);
    options.reported_cols = c.reported_cols;
    PtySession session({exe.string()}, options);
    EXPECT_EQ(session.WaitExit(), 0);
    EXPECT_EQ(session.RowText(0), c.text);
  }
  // Without a terminal there is a default.
  EXPECT_EQ(Run(exe).out, "size=25 80.\n");
}

TEST_F(PackedProgramTest, SysClsClearsTheScreenAndHomesTheCursor) {
  const auto exe = PackProgram("cls",
                               "do i = 1 to 30; say 'old line' i; end\n"
                               "call charout , 'partial'\n"
                               "call SysCls\n"
                               "call charout , 'top'\n");
  PtySession session({exe.string()}, Screen());
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.RowText(0), "top");
  for (int row = 1; row < session.rows(); ++row) EXPECT_EQ(session.RowText(row), "") << row;
  EXPECT_EQ(session.Cursor(), std::make_pair(0, 3));
}

TEST_F(PackedProgramTest, SysClsReachesTheTerminalWhenOutputIsRedirected) {
  const auto exe = PackProgram("cls", "say 'to the file'\ncall SysCls\nsay 'also to the file'\n");
  PtyOptions options = Screen();
  options.stdout_to_file = true;
  options.stdout_path = dir() / "out.txt";
  PtySession session({exe.string()}, options);
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(Read("out.txt"), "to the file\nalso to the file\n");
  EXPECT_NE(session.RawOutput().find("\x1b[2J"), std::string::npos);
}

TEST_F(PackedProgramTest, CursorAgreesWithTheTerminalAfterWritesAndMoves) {
  const auto exe = PackProgram("where",
                               "say 'one'\n"
                               "call charout , 'two'\n"
                               "a = CURSOR()\n"                    // asked: nothing is known yet
                               "call charout , copies('x', 85)\n"  // wraps onto the next row
                               "b = CURSOR()\n"
                               "call CURSOR 10, 5\n"
                               "call charout , 'Z'\n"
                               "c = CURSOR()\n"
                               "call CURSOR 99, 300\n"  // clamped to the screen
                               "d = CURSOR()\n"
                               "call CURSOR 'ROW', 1\n"  // not a number: stays
                               "e = CURSOR()\n"
                               "call CURSOR 12, 1\n"
                               "say a '/' b '/' c '/' d '/' e\n"
                               "call charout , 'end'\n"
                               "f = CURSOR()\n"
                               "call CURSOR 14, 1\n"
                               "say f\n"
                               "call charout , 'tail'\n"
                               "call lineout 'pos.txt', CURSOR()\n");
  PtySession session({exe.string()}, Screen());
  EXPECT_EQ(session.WaitExit(), 0);
  const auto [row, col] = session.Cursor();
  EXPECT_EQ(Read("pos.txt"), std::to_string(row + 1) + " " + std::to_string(col + 1) + "\n");
  EXPECT_EQ(session.RowText(11), "2 4 / 3 9 / 10 6 / 25 80 / 25 80");
  EXPECT_EQ(session.RowText(12), "end");
  EXPECT_EQ(session.RowText(13), "13 4");
  EXPECT_EQ(session.CellAt(9, 4).text, "Z");
  EXPECT_EQ(session.CursorQueries(), 1);
}

TEST_F(PackedProgramTest, ProgressLoopAsksTheTerminalOnlyWhenNothingPlacedTheCursor) {
  const auto exe = PackProgram("loop", kProgressLoop);
  const std::pair<const char*, int> runs[] = {{"clear", 0}, {"noclear", 1}};
  for (const auto& [clear, queries] : runs) {
    PtySession session({exe.string(), clear, "1000"}, Screen());
    EXPECT_EQ(session.WaitExit(), 0) << clear;
    EXPECT_EQ(session.CursorQueries(), queries) << clear;
    EXPECT_EQ(session.RowText(0), "banner 1") << clear;
    EXPECT_EQ(session.RowText(1), "banner 2") << clear;
    EXPECT_EQ(session.RowText(2), "") << clear;  // the progress row, wiped
    EXPECT_EQ(session.RowText(3), "done at 3") << clear;
    // Each line went over the one before it, on the same row.
    EXPECT_NE(session.RawOutput().find("No.  1000"), std::string::npos) << clear;
  }
}

TEST_F(PackedProgramTest, ATerminalThatNeverAnswersStillGetsItsProgressLine) {
  const auto exe = PackProgram("loop", kProgressLoop);
  PtyOptions options = Screen();
  options.answer_queries = false;
  PtySession cleared({exe.string(), "clear", "200"}, options);
  EXPECT_EQ(cleared.WaitExit(5s), 0);
  EXPECT_EQ(cleared.CursorQueries(), 0);
  EXPECT_EQ(cleared.RowText(2), "");
  EXPECT_EQ(cleared.RowText(3), "done at 3");

  // Not cleared first: one unanswered query, and the run ends on time. The
  // position is then assumed from the output since the start, which is right
  // for a run that starts at the top of the screen, as this one does.
  PtySession silent({exe.string(), "noclear", "200"}, options);
  EXPECT_EQ(silent.WaitExit(5s), 0);
  EXPECT_EQ(silent.CursorQueries(), 1);
  EXPECT_EQ(silent.RowText(1), "banner 2");
  EXPECT_EQ(silent.RowText(2), "");
  EXPECT_EQ(silent.RowText(3), "done at 3");
}

TEST_F(PackedProgramTest, StandardErrorOnTheTerminalIsFollowedToo) {
  const auto exe = PackProgram("stderr",
                               "call SysCls\n"
                               "call lineout '<stderr>', 'an error line'\n"
                               "call charout '<stderr>', 'abc'\n"
                               "say CURSOR()\n");
  PtySession session({exe.string()}, Screen());
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.RowText(0), "an error line");
  EXPECT_EQ(session.RowText(1), "abc2 4");
  EXPECT_EQ(session.CursorQueries(), 0);
}

TEST_F(PackedProgramTest, CursorMovesActOnTheScreenWhenOutputIsRedirected) {
  const auto exe = PackProgram("moves",
                               "call SysCls\n"
                               "say 'first'\n"
                               "a = CURSOR()\n"
                               "call CURSOR 5, 3\n"
                               "call charout , 'x'\n"
                               "say a '/' CURSOR()\n");
  PtyOptions options = Screen();
  options.stdout_to_file = true;
  options.stdout_path = dir() / "out.txt";
  PtySession session({exe.string()}, options);
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(Read("out.txt"), "first\nx1 1 / 5 3\n");
  EXPECT_EQ(session.Cursor(), std::make_pair(4, 2));
  EXPECT_EQ(session.CursorQueries(), 0);
}

// The window resized by someone else (here the terminal, asked through the
// program's plain output): the next move is clamped to the new size, as the
// terminal clamps it, and the position read back agrees with the terminal.
TEST_F(PackedProgramTest, CursorFollowsAWindowResizedFromOutside) {
  const auto exe = PackProgram("resized",
                               "call SysCls\n"
                               "call charout , '1b'x'[8;10;80t'\n"
                               "do i = 1 to 100000 while SysTextScreenSize() \\== '10 80'; end\n"
                               "call CURSOR 20, 1\n"
                               "call lineout 'pos.txt', CURSOR()\n");
  PtySession session({exe.string()}, Screen());
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.ResizeRequests(), (std::vector<std::pair<int, int>>{{10, 80}}));
  EXPECT_EQ(Read("pos.txt"), "10 1\n");
  EXPECT_EQ(session.Cursor(), std::make_pair(9, 0));
  EXPECT_EQ(session.CursorQueries(), 0);
}

// A program that drew on the screen still sleeps as long as it asked when
// the window is resized or the job is continued meanwhile: nothing of the
// screen's catches those signals and cuts the sleep short.
TEST_F(PackedProgramTest, AResizeOrAContinueDoesNotCutASleepShort) {
  const auto exe = PackProgram("sleep",
                               "parse value CURSOR() with row col\n"
                               "call time 'R'\n"
                               "say 'sleeping'\n"
                               "call SysSleep 1\n"
                               "say 'slept' (time('E') >= 1)\n");
  for (int signo : {SIGWINCH, SIGCONT}) {
    PtySession session({exe.string()}, Screen());
    ASSERT_TRUE(session.WaitForText("sleeping")) << signo;
    session.Signal(signo);
    EXPECT_EQ(session.WaitExit(), 0) << signo;
    EXPECT_TRUE(session.WaitForText("slept 1", 1s)) << signo << "\n" << session.ScreenText();
  }
}

// What a program writes to its terminal may be held back for a moment, to
// go out together with what follows; it still shows while the program
// sleeps after it, though nothing else comes to push it out. The program
// sleeps far longer than the wait for the text; the session ends it.
TEST_F(PackedProgramTest, OutputShowsWhileTheProgramSleepsAfterIt) {
  const auto exe = PackProgram("sleep",
                               "say 'first line'\n"
                               "call CURSOR 5, 10\n"
                               "call charout , 'moved'\n"
                               "call SysSleep 60\n");
  PtySession session({exe.string()}, Screen());
  ASSERT_TRUE(session.WaitForText("moved")) << session.ScreenText();
  EXPECT_EQ(session.RowText(0), "first line");
  EXPECT_EQ(session.RowText(4), "         moved");
  EXPECT_EQ(session.Cursor(), std::make_pair(4, 14));
}

// Output held for the terminal keeps its place before a command's own
// output, before standard error, and before a prompt's answer is read.
TEST_F(PackedProgramTest, HeldOutputComesBeforeACommandAnErrorAndAnInput) {
  const auto exe = PackProgram("order",
                               "say 'one'\n"
                               "'echo two'\n"
                               "call lineout '<stderr>', 'three'\n"
                               "say 'four'\n"
                               "call charout , 'name? '\n"
                               "pull answer\n"
                               "say 'got' answer\n");
  PtySession session({exe.string()}, Screen());
  ASSERT_TRUE(session.WaitForText("name?")) << session.ScreenText();
  EXPECT_EQ(session.ScreenLines()[0], "one");
  EXPECT_EQ(session.ScreenLines()[1], "two");
  EXPECT_EQ(session.ScreenLines()[2], "three");
  EXPECT_EQ(session.ScreenLines()[3], "four");
  session.Type("ann\r");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.RowText(4), "name? ann");
  EXPECT_EQ(session.RowText(5), "got ANN");
}

// A fork writes out what is held first: the child's output comes after it,
// and the child, which has its own copy of the process, never writes it
// again. The parent waits for the child's file before it goes on.
TEST_F(PackedProgramTest, AForkedChildNeitherRepeatsNorOvertakesHeldOutput) {
  const auto exe = PackProgram("fork",
                               "say 'before'\n"
                               "pid = FORK()\n"
                               "if pid = 0 then do\n"
                               "  say 'child'\n"
                               "  call lineout 'child.done', 'done'\n"
                               "  exit 0\n"
                               "end\n"
                               "do while stream('child.done', 'c', 'query exists') = ''\n"
                               "  call SysSleep 0.05\n"
                               "end\n"
                               "say 'after'\n");
  PtySession session({exe.string()}, Screen());
  EXPECT_EQ(session.WaitExit(), 0);
  ASSERT_TRUE(session.WaitForText("after")) << session.ScreenText();
  EXPECT_EQ(session.RowText(0), "before");
  EXPECT_EQ(session.RowText(1), "child");
  EXPECT_EQ(session.RowText(2), "after");
  EXPECT_EQ(session.RowText(3), "");
}

TEST_F(PackedProgramTest, ModeAsksTheTerminalForItsSize) {
  const auto exe = PackProgram("mode",
                               "parse value SysTextScreenSize() with rows cols\n"
                               "if rows < 32 then '@MODE' cols '32'\n"
                               "say 'rc' rc\n"
                               "signal on error\n"
                               "'@MODE' cols\n"
                               "say 'not reached'\n"
                               "error: say 'ERROR rc' rc\n"
                               "exit 2\n");
  PtySession session({exe.string()}, Screen(25, 132));
  EXPECT_EQ(session.WaitExit(), 2);
  EXPECT_EQ(session.ResizeRequests(), (std::vector<std::pair<int, int>>{{32, 132}}));
  EXPECT_TRUE(session.WaitForText("rc 0", 1s));
  EXPECT_TRUE(session.WaitForText("ERROR rc 1", 1s));
}

}  // namespace
}  // namespace host_tests
