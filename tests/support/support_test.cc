// The test support's own checks: what a test relies on when it runs a
// program plainly or on a pseudo-terminal.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "tests/support/pty_session.h"
#include "tests/support/run_process.h"

namespace testing_support {
namespace {

ProcessResult Shell(const std::string& script, const RunOptions& options = {}) {
  return RunProcess({"sh", "-c", script}, options);
}

TEST(RunProcessTest, ExitCodesAndSignals) {
  struct Case {
    const char* script;
    int exit_code;
  } cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"kill -TERM $$", 128 + 15},
      {"kill -KILL $$", 128 + 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shell(c.script).exit_code, c.exit_code) << c.script;
  }
}

TEST(RunProcessTest, KeepsStdoutAndStderrApartByteForByte) {
  ProcessResult result = Shell("printf 'a\\r\\nb\\000c'; printf 'oops\\n' >&2; printf 'd'");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, std::string("a\r\nb\0cd", 7));
  EXPECT_EQ(result.err, "oops\n");
}

TEST(RunProcessTest, FeedsLargeStdinWhileCollectingLargeStdout) {
  // Bigger than any pipe buffer in both directions: a runner that writes all
  // input before reading deadlocks here.
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "line " + std::to_string(i) + "\n";
  RunOptions options;
  options.stdin_data = input;
  ProcessResult result = RunProcess({"cat"}, options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out.size(), input.size());
  EXPECT_TRUE(result.out == input);
}

TEST(RunProcessTest, EmptyStdinIsAtEndOfFile) { EXPECT_EQ(RunProcess({"wc", "-c"}).out, "0\n"); }

TEST(RunProcessTest, CleanEnvironmentPlusOptionsAndWorkingDirectory) {
  setenv("PLOVER_SUPPORT_LEAK", "1", 1);
  ScratchDir dir;
  RunOptions options;
  options.cwd = dir.path();
  options.env = {{"EXTRA", "x y"}, {"LANG", "C"}};
  ProcessResult result = Shell("env; pwd", options);
  unsetenv("PLOVER_SUPPORT_LEAK");
  EXPECT_NE(result.out.find("PATH=/usr/local/bin:/usr/bin:/bin\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("EXTRA=x y\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("LANG=C\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("HOME=/tmp/"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("PLOVER_SUPPORT_LEAK"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(dir.path().string() + "\n"), std::string::npos) << result.out;
}

TEST(RunProcessTest, DetachedChildCannotOpenTheTerminal) {
  ProcessResult result = Shell("exec 3</dev/tty && echo opened");
  EXPECT_NE(result.exit_code, 0);
  EXPECT_EQ(result.out, "");
}

// Whether a process is still running (a zombie waiting for its parent is not).
bool Running(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

TEST(RunProcessTest, TimeoutKillsTheWholeProcessGroup) {
  ScratchDir dir;
  RunOptions options;
  options.cwd = dir.path();
  options.timeout = std::chrono::milliseconds(300);
  ProcessResult result = Shell("sleep 30 & echo $! > pid; wait", options);
  EXPECT_EQ(result.exit_code, -1);
  std::string pid = dir.Read("pid");
  ASSERT_FALSE(pid.empty());
  pid.pop_back();
  // SIGKILL is delivered asynchronously; give it a moment, never a fixed sleep.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Running(pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_FALSE(Running(pid)) << "the background sleep " << pid << " survived";
}

TEST(RunProcessTest, FileSizeLimitMakesWritesFailInsteadOfKilling) {
  ScratchDir dir;
  RunOptions options;
  options.cwd = dir.path();
  options.file_size_limit = 4096;
  ProcessResult result = Shell("head -c 10000 /dev/zero > big; echo status=$?", options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.out, "status=0\n");
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "big"), 4096u);
}

TEST(RunProcessTest, MissingProgramGives127AndSaysSo) {
  ProcessResult result = RunProcess({"/nonexistent/program"});
  EXPECT_EQ(result.exit_code, 127);
  EXPECT_NE(result.err.find("/nonexistent/program: cannot run"), std::string::npos) << result.err;
}

TEST(ScratchDirTest, WritesReadsAndRemovesEvenLockedTrees) {
  std::filesystem::path kept;
  {
    ScratchDir dir;
    kept = dir.path();
    dir.Write("a/b/c.bin", std::string("x\0y\r\n", 5));
    EXPECT_EQ(dir.Read("a/b/c.bin"), std::string("x\0y\r\n", 5));
    EXPECT_EQ(dir.Read("missing"), "");
    chmod((kept / "a/b/c.bin").c_str(), 0);
    chmod((kept / "a/b").c_str(), 0);
    chmod((kept / "a").c_str(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(PathsTest, PointIntoTheBuildAndSourceTrees) {
  EXPECT_TRUE(std::filesystem::exists(SourceDir() / "tests/support/run_process.h"));
  EXPECT_TRUE(std::filesystem::exists(BinDir() / "support_test"));
}

PtySession ShellOnPty(const std::string& script, PtyOptions options = {}) {
  return PtySession({"/bin/sh", "-c", script}, std::move(options));
}

TEST(PtySessionTest, ShowsTextColoursAndCursor) {
  PtySession pty = ShellOnPty(
      "printf 'plain\\n\\033[1;32mGO\\033[0m \\033[93;41mWARN\\033[0m \\033[92;40mOK\\033[0m'; "
      "printf ' \\342\\202\\254'; exit 4");
  EXPECT_EQ(pty.WaitExit(), 4);
  EXPECT_EQ(pty.RowText(0), "plain");
  EXPECT_EQ(pty.RowText(1), "GO WARN OK €");

  struct Case {
    int col;
    const char* text;
    int fg, bg;
    bool bold;
    int intense_fg;
  } cases[] = {
      {0, "G", 2, -1, true, 10},   // bold green: bright green on a bold-is-bright terminal
      {3, "W", 11, 1, false, 11},  // bright yellow on red
      {8, "O", 10, 0, false, 10},  // bright green on black
      {2, " ", -1, -1, false, -1}, {11, "€", -1, -1, false, -1},
  };
  for (const Case& c : cases) {
    Cell cell = pty.CellAt(1, c.col);
    EXPECT_EQ(cell.text, c.text) << "col " << c.col;
    EXPECT_EQ(cell.fg, c.fg) << "col " << c.col;
    EXPECT_EQ(cell.bg, c.bg) << "col " << c.col;
    EXPECT_EQ(cell.bold, c.bold) << "col " << c.col;
    EXPECT_EQ(cell.intense_fg(), c.intense_fg) << "col " << c.col;
  }
  EXPECT_EQ(pty.Cursor(), std::make_pair(1, 12));
  EXPECT_EQ(pty.rows(), 25);
  EXPECT_EQ(pty.cols(), 80);
}

// Asks for the cursor position and shows the reply (ESC shown as E), or
// "none" when the terminal stays silent.
constexpr char kCursorQueryScript[] =
    "stty raw -echo; printf 'abc\\033[6n'; "
    "r=$(timeout --foreground 1 dd bs=1 count=6 2>/dev/null); stty sane; "
    "printf '\\nreply=%s\\n' \"${r:-none}\" | tr '\\033' E";

TEST(PtySessionTest, AnswersCursorQueriesLikeATerminal) {
  PtySession pty = ShellOnPty(kCursorQueryScript);
  EXPECT_TRUE(pty.WaitForText("reply=")) << pty.RawOutput();
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_EQ(pty.RowText(1), "reply=E[1;4R");
  EXPECT_EQ(pty.CursorQueries(), 1);
}

TEST(PtySessionTest, MuteTerminalNeverAnswers) {
  PtyOptions options;
  options.answer_queries = false;
  PtySession pty = ShellOnPty(kCursorQueryScript, options);
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_EQ(pty.RowText(1), "reply=none");
  EXPECT_EQ(pty.CursorQueries(), 1);
}

TEST(PtySessionTest, CountsAQuerySplitAcrossWrites) {
  // The second half is written only after the test has typed a line, so the
  // two halves cannot arrive in one read.
  PtySession pty = ShellOnPty(
      "stty -echo; printf 'half\\033['; read x; printf '6n'; printf '\\033[6'; printf 'x\\n'; "
      "stty sane");
  ASSERT_TRUE(pty.WaitForText("half"));
  pty.Type("\n");
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_EQ(pty.CursorQueries(), 1);  // ESC [ 6 x is not a query
}

TEST(PtySessionTest, ResizeRequestResizesPtyAndScreen) {
  PtySession pty = ShellOnPty("printf '\\033[8;30;100tready\\n'; read x; stty size");
  ASSERT_TRUE(pty.WaitForText("ready"));
  EXPECT_EQ(pty.rows(), 30);
  EXPECT_EQ(pty.cols(), 100);
  pty.Type("\n");
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_EQ(pty.RowText(2), "30 100");
  EXPECT_EQ(pty.ResizeRequests(), (std::vector<std::pair<int, int>>{{30, 100}}));
}

TEST(PtySessionTest, ResizeRequestOnlyRecordedWhenNotApplied) {
  PtyOptions options;
  options.apply_resize = false;
  PtySession pty = ShellOnPty("printf '\\033[8;30;100t'; stty size", options);
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_EQ(pty.RowText(0), "25 80");
  EXPECT_EQ(pty.cols(), 80);
  EXPECT_EQ(pty.ResizeRequests(), (std::vector<std::pair<int, int>>{{30, 100}}));
}

TEST(PtySessionTest, ReportedColumnsDifferFromTheScreen) {
  PtyOptions options;
  options.rows = 10;
  options.reported_cols = 0;
  PtySession pty = ShellOnPty("stty size", options);
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_EQ(pty.RowText(0), "10 0");
  EXPECT_EQ(pty.cols(), 80);
}

TEST(PtySessionTest, StdoutToFileWhileTheTerminalStaysThePty) {
  ScratchDir dir;
  PtyOptions options;
  options.cwd = dir.path();
  options.stdout_to_file = true;
  options.stdout_path = dir.path() / "out.txt";
  options.env = {{"GREETING", "hi"}};
  PtySession pty = ShellOnPty(
      "echo \"$GREETING $TERM\"; pwd; echo on-tty > /dev/tty; test -t 1 || echo not-a-tty "
      ">/dev/tty",
      options);
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_EQ(dir.Read("out.txt"), "hi xterm\n" + dir.path().string() + "\n");
  EXPECT_EQ(pty.RowText(0), "on-tty");
  EXPECT_EQ(pty.RowText(1), "not-a-tty");
}

TEST(PtySessionTest, TypedInputAndSignalsReachTheChild) {
  PtySession pty = ShellOnPty(
      "trap 'echo got-int; exit 9' INT; echo ready; read line; echo \"[$line]\"; "
      "echo waiting; while :; do sleep 0.05; done");
  ASSERT_TRUE(pty.WaitForText("ready"));
  pty.Type("typed\n");
  ASSERT_TRUE(pty.WaitForText("waiting"));
  EXPECT_EQ(pty.RowText(2), "[typed]");
  pty.Signal(SIGINT);
  EXPECT_EQ(pty.WaitExit(), 9);
  EXPECT_TRUE(pty.WaitForText("got-int", std::chrono::milliseconds(0)));
}

TEST(PtySessionTest, WaitForTextGivesUpWhenTheChildIsGone) {
  PtySession pty = ShellOnPty("echo bye");
  EXPECT_FALSE(pty.WaitForText("never"));
  EXPECT_EQ(pty.WaitExit(std::chrono::milliseconds(0)), 0);
  EXPECT_EQ(pty.RowText(0), "bye");
}

}  // namespace
}  // namespace testing_support
