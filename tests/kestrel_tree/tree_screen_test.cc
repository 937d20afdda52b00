// What the user sees of kestrel-tree on a terminal: kestrel's colours, a line
// per folder with its count and the running total, the summary; and Ctrl+C,
// inside a message's copy and between copies, which leaves no tree behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/kestrel_tree/pmmail_tree.h"
#include "tests/kestrel_tree/tree_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/run_process.h"

namespace kestrel_tree_test {
namespace {

namespace fs = std::filesystem;
using testing_support::PtyOptions;
using testing_support::PtySession;

constexpr int kBlack = 0, kRed = 1, kYellow = 3, kBright = 8;

// The home directory, where the report goes, is "home" beside the source.
PtyOptions OnScreen(const fs::path& source) {
  fs::create_directories(source.parent_path() / "home");
  PtyOptions options;
  options.cwd = source;
  options.env.emplace("TZ", "UTC");
  options.env.emplace("HOME", (source.parent_path() / "home").string());
  return options;
}

TEST(TreeScreenTest, KestrelsColoursALinePerFolderAndTheSummary) {
  testing_support::ScratchDir scratch;
  const PmmailTree tree = BuildPmmailTree(scratch.path() / "pmmail");
  fs::create_directory(scratch.path() / "out");
  PtySession screen({KestrelTreePath().string(), "../out/PMMail"}, OnScreen(tree.root));
  ASSERT_TRUE(screen.WaitForText("KESTREL-TREE converts")) << screen.ScreenText();
  const int title = screen.RowWith("KESTREL-TREE");
  EXPECT_EQ(screen.RowText(title), std::string(22, ' ') + "KESTREL-TREE");
  for (int col = 2; col < 55; ++col) {
    EXPECT_EQ(screen.CellAt(title, col).bg, kRed) << col;
    EXPECT_EQ(screen.CellAt(title, col).intense_fg(), kYellow + kBright) << col;
  }
  ASSERT_EQ(screen.WaitExit(), 0) << screen.ScreenText();
  // The screen is made 32 rows high, as kestrel's is.
  EXPECT_EQ(screen.rows(), 32);

  // Each folder's line stays with its last count and the total so far.
  for (const char* line : {" 11 of 17 messages; folder \"PMMail/MAIN/INBOX-2/Projects/2004 "
                           "Reports\": 2 of 2",
                           " 13 of 17 messages; folder \"PMMail/MAIN/SENT\": 2 of 2",
                           " 13 of 17 messages; folder \"PMMail/second\": 0 of 0",
                           " 17 of 17 messages; folder \"PMMail/second/Sent\": 1 of 1"}) {
    EXPECT_GE(screen.RowWith(line), 0) << line << "\n" << screen.ScreenText();
  }
  const int summary = screen.RowWith(" Converted 16 folders with 17 messages into");
  ASSERT_GE(summary, 0) << screen.ScreenText();
  EXPECT_EQ(screen.CellAt(summary, 1).intense_fg(), kYellow + kBright);
  EXPECT_EQ(screen.CellAt(summary, 1).bg, kBlack);
  EXPECT_GE(screen.RowWith(" into the Local Folders directory of your profile,"), 0)
      << screen.ScreenText();
}

// A folder name too long for the screen loses its start, so that the counts
// stay on the line and the line stays one row.
TEST(TreeScreenTest, ALongFolderNameLosesItsStart) {
  testing_support::ScratchDir scratch;
  const std::string name(70, 'n');
  scratch.Write("pmmail/" + name + "/tail.FLD/A.MSG", "Subject: a\r\n\r\nbody\r\n");
  fs::create_directory(scratch.path() / "out");
  PtySession screen({KestrelTreePath().string(), "../out/PMMail"},
                    OnScreen(scratch.path() / "pmmail"));
  ASSERT_EQ(screen.WaitExit(), 0) << screen.ScreenText();
  const int row = screen.RowWith("/tail\": 1 of 1");
  ASSERT_GE(row, 0) << screen.ScreenText();
  EXPECT_TRUE(screen.RowText(row).starts_with(" 1 of 1 messages; folder \"...nnn"))
      << screen.ScreenText();
  EXPECT_EQ(screen.RowText(row).size(), 79u) << screen.ScreenText();
}

// The fixture's folder "PMMail/Big" holds a message whose copy takes a while.
void AddBigMessage(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << "Subject: big\r\n\r\n";
  for (int i = 0; i < 4000000; ++i) out << "From the archive\r\n";
}

// The mailbox being written in the temporary tree beside DEST, once there is one.
fs::path MailboxInWork(const fs::path& out, const std::string& place) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(out, error)) {
    if (entry.path().filename().string().starts_with(".PMMail.kestrel-tree-")) {
      return MboxPath(entry.path() / "PMMail", place);
    }
  }
  return {};
}

TEST(TreeScreenTest, CtrlCInsideACopyRemovesTheUnfinishedTree) {
  testing_support::ScratchDir scratch;
  const fs::path source = scratch.path() / "pmmail";
  scratch.Write("pmmail/A.MSG", "Subject: a\r\n\r\nfirst\r\n");
  AddBigMessage(source / "Big.FLD/B.MSG");
  scratch.Write("pmmail/Later.FLD/C.MSG", "Subject: c\r\n\r\nnever reached\r\n");
  const fs::path out = scratch.path() / "out";
  fs::create_directory(out);
  const std::string source_before = Listing(source);

  PtySession screen({KestrelTreePath().string(), "../out/PMMail"}, OnScreen(source));
  ASSERT_TRUE(screen.WaitForText("folder \"PMMail/Big\": 1 of 1")) << screen.ScreenText();
  // Held still once the big record is under way, so that the key surely
  // arrives in the middle of it.
  std::error_code error;
  fs::path box;
  for (int wait = 0; wait < 10000; ++wait) {
    if (box.empty()) box = MailboxInWork(out, "Big");
    if (!box.empty() && fs::file_size(box, error) > 0 && !error) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  screen.Signal(SIGSTOP);
  const uintmax_t at_stop = fs::file_size(box, error);
  screen.Type("\x03");
  screen.Signal(SIGCONT);
  EXPECT_EQ(screen.WaitExit(), 130) << screen.ScreenText();
  if (at_stop >= uintmax_t{4000000} * 19) GTEST_SKIP() << "the copy ended before the key";

  EXPECT_GE(screen.RowWith("Ctrl+Break pressed. Stopped in folder \"PMMail/Big\"."), 0)
      << screen.ScreenText();
  EXPECT_GE(screen.RowWith("The unfinished tree was removed; nothing was written."), 0);
  EXPECT_EQ(screen.RowWith("Converted"), -1) << screen.ScreenText();
  EXPECT_TRUE(fs::is_empty(out));
  EXPECT_TRUE(fs::is_empty(scratch.path() / "home"));  // nor the report's file
  EXPECT_EQ(Listing(source), source_before);
}

// Bytes another program adds to a mailbox while it is written: read back
// before the tree is put in place, the mailbox is not what was written, and
// the run ends as after a failed write, naming the folder and the message.
TEST(TreeScreenTest, AMailboxThatDoesNotReadBackAsWrittenIsAFailedWrite) {
  testing_support::ScratchDir scratch;
  const fs::path source = scratch.path() / "pmmail";
  scratch.Write("pmmail/Big.FLD/A.MSG", "Subject: a\r\n\r\nfirst\r\n");
  AddBigMessage(source / "Big.FLD/B.MSG");
  const fs::path out = scratch.path() / "out";
  fs::create_directory(out);

  PtySession screen({KestrelTreePath().string(), "../out/PMMail"}, OnScreen(source));
  ASSERT_TRUE(screen.WaitForText("folder \"PMMail/Big\": 2 of 2")) << screen.ScreenText();
  std::error_code error;
  fs::path box;
  for (int wait = 0; wait < 10000; ++wait) {
    if (box.empty()) box = MailboxInWork(out, "Big");
    if (!box.empty() && fs::file_size(box, error) > 0 && !error) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  screen.Signal(SIGSTOP);
  const uintmax_t at_stop = fs::file_size(box, error);
  std::ofstream(box, std::ios::binary | std::ios::app) << "From - planted\r\n\r\nnot ours\r\n";
  screen.Signal(SIGCONT);
  const int status = screen.WaitExit();
  if (at_stop >= uintmax_t{4000000} * 19) GTEST_SKIP() << "the copy ended before the bytes came";

  EXPECT_EQ(status, 4) << screen.ScreenText();
  EXPECT_GE(screen.RowWith("read back, message \"B.MSG\" is not as it was written."), 0)
      << screen.ScreenText();
  EXPECT_GE(screen.RowWith(" Stopped in folder \"PMMail/Big\"; nothing was written."), 0)
      << screen.ScreenText();
  EXPECT_EQ(screen.RowWith("Converted"), -1) << screen.ScreenText();
  EXPECT_TRUE(fs::is_empty(out));
  EXPECT_TRUE(fs::is_empty(scratch.path() / "home"));
}

// Many small folders: most of a folder's time is its opening and its flush to
// the disk at the close, so the key comes between the copies of two folders.
TEST(TreeScreenTest, CtrlCBetweenFoldersRemovesTheUnfinishedTree) {
  testing_support::ScratchDir scratch;
  const fs::path source = scratch.path() / "pmmail";
  for (int i = 100; i < 700; ++i) {
    scratch.Write("pmmail/F" + std::to_string(i) + ".FLD/A.MSG",
                  "Subject: " + std::to_string(i) + "\r\n\r\nbody\r\n");
  }
  const fs::path out = scratch.path() / "out";
  fs::create_directory(out);
  const std::string source_before = Listing(source);

  PtySession screen({KestrelTreePath().string(), "../out/PMMail"}, OnScreen(source));
  ASSERT_TRUE(screen.WaitForText("folder \"PMMail/F1")) << screen.ScreenText();
  screen.Type("\x03");
  const int exit_code = screen.WaitExit();
  if (screen.RowWith("Converted") >= 0) GTEST_SKIP() << "the run ended before the key";
  EXPECT_EQ(exit_code, 130) << screen.ScreenText();

  EXPECT_GE(screen.RowWith("Ctrl+Break pressed. Stopped in folder \"PMMail/F"), 0)
      << screen.ScreenText();
  EXPECT_GE(screen.RowWith("The unfinished tree was removed; nothing was written."), 0);
  EXPECT_TRUE(fs::is_empty(out));
  EXPECT_TRUE(fs::is_empty(scratch.path() / "home"));
  EXPECT_EQ(Listing(source), source_before);
}

// Ctrl+C while a routine with variables of its own runs (here the walk over
// the folders, the longest of them) stops the run as it does anywhere else:
// the handler still sees where the run is and what it has made.
TEST(TreeScreenTest, CtrlCDuringTheWalkStopsWithNothingWritten) {
  testing_support::ScratchDir scratch;
  const fs::path source = scratch.path() / "pmmail";
  for (int i = 1000; i < 4000; ++i)
    fs::create_directories(source / ("F" + std::to_string(i) + ".FLD"));
  const fs::path out = scratch.path() / "out";
  fs::create_directory(out);

  PtySession screen({KestrelTreePath().string(), "../out/PMMail"}, OnScreen(source));
  ASSERT_TRUE(screen.WaitForText("Looking for *.msg files")) << screen.ScreenText();
  screen.Type("\x03");
  const int exit_code = screen.WaitExit();
  if (screen.RowWith("messages; folder") >= 0) GTEST_SKIP() << "the walk ended before the key";
  EXPECT_EQ(exit_code, 130) << screen.ScreenText();
  EXPECT_GE(screen.RowWith("Ctrl+Break pressed. Exiting... Nothing was written."), 0)
      << screen.ScreenText();
  EXPECT_TRUE(fs::is_empty(out));
  EXPECT_TRUE(fs::is_empty(scratch.path() / "home"));
}

}  // namespace
}  // namespace kestrel_tree_test
