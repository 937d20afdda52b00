#include "platform/mail_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/text.h"
#include "tests/support/run_process.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(AppendFileTest, AppendsWithoutTruncatingAndKnowsWhatItMade) {
  testing_support::ScratchDir scratch;
  const std::string path = (scratch.path() / "box").string();
  std::error_code error;
  {
    AppendFile made = AppendFile::Open(path, &error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_TRUE(made.created());
    EXPECT_EQ(made.ReadEnd(6), std::string());
    EXPECT_FALSE(made.Write("first\r\n"));
  }
  AppendFile again = AppendFile::Open(path, &error);
  ASSERT_FALSE(error);
  EXPECT_FALSE(again.created());
  EXPECT_EQ(again.size(), 7u);
  EXPECT_EQ(again.ReadEnd(4), "st\r\n");
  EXPECT_FALSE(again.Write("second"));
  EXPECT_FALSE(again.Sync());
  EXPECT_EQ(scratch.Read("box"), "first\r\nsecond");
}

TEST(AppendFileTest, OnlyRegularFilesAndOneHolderOfTheLock) {
  testing_support::ScratchDir scratch;
  std::error_code error;
  fs::create_directory(scratch.path() / "dir");
  AppendFile::Open((scratch.path() / "dir").string(), &error);
  EXPECT_EQ(error, std::errc::is_a_directory);
  ASSERT_EQ(mkfifo((scratch.path() / "fifo").c_str(), 0644), 0);
  AppendFile::Open((scratch.path() / "fifo").string(), &error);  // must not wait for a reader
  EXPECT_EQ(ErrorText(error), "Not a regular file");

  const std::string path = (scratch.path() / "box").string();
  AppendFile first = AppendFile::Open(path, &error);
  AppendFile second = AppendFile::Open(path, &error);
  EXPECT_EQ(first.Lock(&error), AppendFile::LockOutcome::kLocked);
  EXPECT_EQ(second.Lock(&error), AppendFile::LockOutcome::kHeld);
  EXPECT_EQ(first.identity(), second.identity());
  first.Close();
  EXPECT_EQ(second.Lock(&error), AppendFile::LockOutcome::kLocked);
}

// A cut takes back only what this file object wrote: never what was there
// when it was opened (unless a caller lowered that floor), never bytes
// another writer added behind its back.
TEST(AppendFileTest, CutBackTakesBackOnlyItsOwnBytes) {
  testing_support::ScratchDir scratch;
  const std::string path = (scratch.path() / "box").string();
  scratch.Write("box", "old\r\n");
  std::error_code error;
  AppendFile file = AppendFile::Open(path, &error);
  ASSERT_EQ(file.Lock(&error), AppendFile::LockOutcome::kLocked);
  EXPECT_EQ(file.end(), 5u);
  EXPECT_FALSE(file.Write("whole\r\n"));
  EXPECT_FALSE(file.Write("half a rec"));
  EXPECT_EQ(file.end(), 22u);
  EXPECT_FALSE(file.CutBack(12));
  EXPECT_EQ(scratch.Read("box"), "old\r\nwhole\r\n");
  EXPECT_EQ(file.CutBack(4), std::errc::invalid_argument);  // below what was there
  EXPECT_FALSE(file.Write("next"));
  EXPECT_EQ(scratch.Read("box"), "old\r\nwhole\r\nnext");

  {
    // Someone without the lock appends: the end is no longer ours.
    AppendFile other = AppendFile::Open(path, &error);
    EXPECT_FALSE(other.Write("theirs"));
  }
  EXPECT_EQ(file.CutBack(12), NotOursError());
  EXPECT_EQ(scratch.Read("box"), "old\r\nwhole\r\nnexttheirs");
  EXPECT_EQ(ErrorText(NotOursError()), "Another program wrote to the file");

  AppendFile again = AppendFile::Open(path, &error);
  file.Close();
  ASSERT_EQ(again.Lock(&error), AppendFile::LockOutcome::kLocked);
  again.LowerFloor(5);  // an earlier run's bytes, known to the caller
  EXPECT_FALSE(again.CutBack(5));
  EXPECT_EQ(scratch.Read("box"), "old\r\n");
}

// A record lock of a mail reader (fcntl) keeps a store out as another run's
// flock does; the file's own path and second names are known.
TEST(AppendFileTest, ARecordLockIsHeldTooAndLinksAreSeen) {
  testing_support::ScratchDir scratch;
  scratch.Write("box", "");
  const std::string path = (scratch.path() / "box").string();
  std::error_code error;
  {
    const int reader = open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(reader, F_SETLK, &whole), 0);
    AppendFile file = AppendFile::Open(path, &error);
    EXPECT_EQ(file.Lock(&error), AppendFile::LockOutcome::kHeld);
    close(reader);
  }
  fs::create_symlink("box", scratch.path() / "link");
  fs::create_hard_link(scratch.path() / "box", scratch.path() / "second");
  AppendFile linked = AppendFile::Open((scratch.path() / "link").string(), &error);
  EXPECT_EQ(linked.RealPath(), fs::canonical(scratch.path() / "box").string());
  EXPECT_EQ(linked.name_count(), 2u);
}

TEST(MessageFileTest, RefusesWhatIsNoRegularFileWithoutWaiting) {
  testing_support::ScratchDir scratch;
  ASSERT_EQ(mkfifo((scratch.path() / "fifo").c_str(), 0644), 0);
  fs::create_directory(scratch.path() / "dir");
  struct Case {
    const char* name;
    MessageFile::Kind kind;
  } cases[] = {{"fifo", MessageFile::Kind::kFifo},
               {"dir", MessageFile::Kind::kDirectory},
               {"/dev/null", MessageFile::Kind::kDevice}};
  for (const Case& c : cases) {
    const std::string path = c.name[0] == '/' ? c.name : (scratch.path() / c.name).string();
    std::error_code error;
    MessageFile::Kind kind;
    EXPECT_FALSE(MessageFile::Open(path, &error, &kind).is_open()) << c.name;
    EXPECT_FALSE(error) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
  }
  std::error_code error;
  MessageFile::Kind kind;
  MessageFile::Open((scratch.path() / "missing").string(), &error, &kind);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

// Below its base, a message is reached through real folders only: a folder
// or a message that is a link (or a ".." out of the base) is named, and
// nothing it leads to is opened; the base itself may be a link.
TEST(MessageFileTest, OpenedBelowABaseThroughNoLink) {
  testing_support::ScratchDir scratch;
  scratch.Write("pmmail/Sub.FLD/A.MSG", "a");
  scratch.Write("pmmail/Sub.FLD/Deep.FLD/B.MSG", "b");
  scratch.Write("foreign/C.MSG", "c");
  fs::create_directory_symlink(scratch.path() / "foreign", scratch.path() / "pmmail/Swapped.FLD");
  fs::create_symlink(scratch.path() / "foreign/C.MSG", scratch.path() / "pmmail/Sub.FLD/L.MSG");
  fs::create_directory_symlink(scratch.path() / "pmmail", scratch.path() / "base-link");
  ASSERT_EQ(mkfifo((scratch.path() / "pmmail/F.MSG").c_str(), 0644), 0);
  struct Case {
    const char* path;
    const char* content;  // nullptr: not opened
    const char* link;
  } cases[] = {
      {"Sub.FLD/A.MSG", "a", ""},
      {"Sub.FLD//./Deep.FLD/B.MSG", "b", ""},
      {"Swapped.FLD/C.MSG", nullptr, "Swapped.FLD"},
      {"Sub.FLD/L.MSG", nullptr, "Sub.FLD/L.MSG"},
      {"Sub.FLD/../Sub.FLD/A.MSG", nullptr, "Sub.FLD/.."},
      {"Sub.FLD/Missing.MSG", nullptr, ""},
      {"F.MSG", nullptr, ""},
  };
  for (const std::string base : {"pmmail", "base-link"}) {
    for (const Case& c : cases) {
      std::error_code error;
      MessageFile::Kind kind;
      std::string link = "unset";
      MessageFile file =
          MessageFile::OpenBelow((scratch.path() / base).string(), c.path, &error, &kind, &link);
      EXPECT_EQ(file.is_open(), c.content != nullptr) << base << " " << c.path;
      EXPECT_EQ(link, c.link) << base << " " << c.path;
      if (c.content != nullptr) {
        char buffer[8];
        EXPECT_EQ(file.Read(buffer, sizeof buffer, &error), 1) << c.path;
        EXPECT_EQ(buffer[0], c.content[0]) << c.path;
      }
    }
  }
  std::error_code error;
  MessageFile::Kind kind;
  std::string link;
  MessageFile::OpenBelow((scratch.path() / "pmmail").string(), "Sub.FLD/Missing.MSG", &error, &kind,
                         &link);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  MessageFile::OpenBelow((scratch.path() / "pmmail").string(), "F.MSG", &error, &kind, &link);
  EXPECT_EQ(kind, MessageFile::Kind::kFifo);
}

// A folder kept open gives the messages of the folder that was opened:
// swapped for a link to another directory after its first message, it is
// still read where it was moved to, and the link is never entered; a file
// of it that is a link is named with the folder's path.
TEST(MessageFileTest, AFolderKeptOpenIsNotLeftForALinkPutInItsPlace) {
  testing_support::ScratchDir scratch;
  scratch.Write("pmmail/Sub.FLD/A.MSG", "a");
  scratch.Write("pmmail/Sub.FLD/B.MSG", "b");
  scratch.Write("foreign/B.MSG", "x");
  fs::create_symlink(scratch.path() / "foreign/B.MSG", scratch.path() / "pmmail/Sub.FLD/L.MSG");
  std::error_code error;
  MessageFile::Kind kind;
  std::string link;
  const FolderBelow folder =
      FolderBelow::Open((scratch.path() / "pmmail").string(), "Sub.FLD", &error, &link);
  ASSERT_TRUE(folder.is_open()) << error.message() << link;
  char buffer[8];
  MessageFile a = folder.OpenFile("A.MSG", &error, &kind, &link);
  ASSERT_TRUE(a.is_open());
  EXPECT_EQ(a.Read(buffer, sizeof buffer, &error), 1);
  EXPECT_EQ(buffer[0], 'a');

  fs::rename(scratch.path() / "pmmail/Sub.FLD", scratch.path() / "moved");
  fs::create_directory_symlink(scratch.path() / "foreign", scratch.path() / "pmmail/Sub.FLD");
  MessageFile b = folder.OpenFile("B.MSG", &error, &kind, &link);
  ASSERT_TRUE(b.is_open()) << error.message();
  EXPECT_EQ(b.Read(buffer, sizeof buffer, &error), 1);
  EXPECT_EQ(buffer[0], 'b');

  EXPECT_FALSE(folder.OpenFile("L.MSG", &error, &kind, &link).is_open());
  EXPECT_EQ(link, "Sub.FLD/L.MSG");
  EXPECT_FALSE(folder.OpenFile("..", &error, &kind, &link).is_open());
  EXPECT_EQ(link, "Sub.FLD/..");
  // Opened afresh, the folder's name now leads to a link: not entered.
  EXPECT_FALSE(
      FolderBelow::Open((scratch.path() / "pmmail").string(), "Sub.FLD", &error, &link).is_open());
  EXPECT_EQ(link, "Sub.FLD");
}

TEST(MessageFileTest, ReadsToTheEndAndReportsAReadError) {
  testing_support::ScratchDir scratch;
  scratch.Write("m", "0123456789");
  std::error_code error;
  MessageFile::Kind kind;
  MessageFile file = MessageFile::Open((scratch.path() / "m").string(), &error, &kind);
  ASSERT_TRUE(file.is_open());
  char buffer[8];
  EXPECT_EQ(file.Read(buffer, sizeof buffer, &error), 8);
  EXPECT_EQ(file.Read(buffer, sizeof buffer, &error), 2);
  EXPECT_EQ(file.Read(buffer, sizeof buffer, &error), 0);
  EXPECT_EQ(file.Read(buffer, sizeof buffer, &error), 0);
  // A read that ends exactly at the end, its buffer full, and the look after it.
  scratch.Write("e", "01234567");
  MessageFile exact = MessageFile::Open((scratch.path() / "e").string(), &error, &kind);
  EXPECT_EQ(exact.Read(buffer, sizeof buffer, &error), 8);
  EXPECT_EQ(exact.Read(buffer, sizeof buffer, &error), 0);
  EXPECT_FALSE(exact.changed());

  // Cut short or grown between the opening and the end of the reading: the
  // reads before the change give their bytes, then the change is the error.
  struct Change {
    const char* what;
    std::vector<std::size_t> before;  // reads before the change, of these sizes
    std::uintmax_t shrink_to;         // or 0: the file grows
    std::vector<long> after;          // what reads of 16 give after the change
  } changes[] = {
      {"cut short after a read", {4}, 6, {2, -1}},
      {"grown after a read", {4, 6}, 0, {-1}},
      {"grown before the first read", {}, 0, {-1}},
      {"grown after a read that took the last byte and filled its buffer", {10}, 0, {-1}},
  };
  for (const Change& c : changes) {
    scratch.Write("c", "0123456789");
    MessageFile changed = MessageFile::Open((scratch.path() / "c").string(), &error, &kind);
    char wide[16];
    for (std::size_t size : c.before) {
      EXPECT_EQ(changed.Read(wide, size, &error), static_cast<long>(size)) << c.what;
    }
    if (c.shrink_to != 0) {
      fs::resize_file(scratch.path() / "c", c.shrink_to);
    } else {
      scratch.Write("c", "0123456789 and more");
    }
    error = {};
    for (long want : c.after) EXPECT_EQ(changed.Read(wide, sizeof wide, &error), want) << c.what;
    EXPECT_EQ(error, ChangedWhileReadError()) << c.what;
    EXPECT_TRUE(changed.changed()) << c.what;
  }

  // The memory of this process as a file: there is nothing at address 0.
  MessageFile mem = MessageFile::Open("/proc/self/mem", &error, &kind);
  ASSERT_TRUE(mem.is_open());
  EXPECT_EQ(mem.Read(buffer, sizeof buffer, &error), -1);
  EXPECT_EQ(error, std::errc::io_error);
}

}  // namespace
}  // namespace platform
