#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "tests/support/run_process.h"

namespace platform {
namespace {

class FileBytesTest : public ::testing::Test {
 protected:
  const std::filesystem::path& dir() const { return scratch_.path(); }

 private:
  testing_support::ScratchDir scratch_;
};

TEST_F(FileBytesTest, WritesTheWholeFileWithItsRunBit) {
  std::string error;
  const auto out = dir() / "out";
  ASSERT_TRUE(ReplaceFileAtomically(out, "first", /*executable=*/true, &error)) << error;
  ASSERT_TRUE(ReplaceFileAtomically(out, std::string("second\0", 7), /*executable=*/true, &error))
      << error;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(out, &bytes, &error)) << error;
  EXPECT_EQ(bytes, std::string("second\0", 7));
  struct stat info;
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  // Nothing but the result is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), {}), 1);
}

TEST_F(FileBytesTest, AFailedWriteLeavesTheOldFileAndNoLeftovers) {
  std::string error;
  // A folder where the file should be: the rename fails after the data is written.
  std::filesystem::create_directory(dir() / "taken");
  std::filesystem::create_directory(dir() / "taken" / "inner");
  EXPECT_FALSE(ReplaceFileAtomically(dir() / "taken", "data", /*executable=*/true, &error));
  EXPECT_NE(error.find("taken"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir() / "taken" / "inner"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), {}), 1);
  EXPECT_FALSE(
      ReplaceFileAtomically(dir() / "missing" / "out", "data", /*executable=*/false, &error));
}

TEST_F(FileBytesTest, ReadWholeFileReportsWhatFailed) {
  std::string bytes, error;
  EXPECT_FALSE(ReadWholeFile(dir() / "none", &bytes, &error));
  EXPECT_NE(error.find("none"), std::string::npos) << error;
  EXPECT_FALSE(ReadWholeFile(dir(), &bytes, &error));
  EXPECT_NE(error.find("directory"), std::string::npos) << error;
}

TEST_F(FileBytesTest, ReadOnlyFileReadsPiecesAndRefusesWhatIsNotThere) {
  std::string error;
  const auto path = dir() / "bytes";
  ASSERT_TRUE(ReplaceFileAtomically(path, "0123456789", /*executable=*/false, &error)) << error;
  const ReadOnlyFile file(path);
  ASSERT_TRUE(file.open());
  EXPECT_EQ(file.size(), 10u);
  char piece[4] = {};
  ASSERT_TRUE(file.ReadAt(6, 4, piece));
  EXPECT_EQ(std::string(piece, 4), "6789");
  EXPECT_FALSE(file.ReadAt(7, 4, piece));
  EXPECT_FALSE(file.ReadAt(11, 0, piece));
  EXPECT_FALSE(ReadOnlyFile(dir() / "none").open());
  EXPECT_FALSE(ReadOnlyFile(dir()).open());
}

// The two file-system questions of a conversion put in place at its end: a
// rename that never replaces, and whether another process holds a lock.
namespace fs = std::filesystem;

TEST(RenameNewTest, RenamesOnlyToANameNotTaken) {
  testing_support::ScratchDir scratch;
  const fs::path& dir = scratch.path();
  scratch.Write("tree/inner", "x");
  scratch.Write("file", "old");
  scratch.Write("taken", "kept");
  fs::create_directory(dir / "empty");
  fs::create_symlink("nowhere", dir / "dangling");

  struct Case {
    const char* from;
    const char* to;
    std::errc error;  // {} for done
  } cases[] = {
      {"tree", "empty", std::errc::file_exists},  // rename() would replace an empty directory
      {"file", "taken", std::errc::file_exists},
      {"file", "dangling", std::errc::file_exists},
      {"tree", "tree/inner/x", std::errc::not_a_directory},
      {"missing", "new", std::errc::no_such_file_or_directory},
      {"file", "missing/new", std::errc::no_such_file_or_directory},
      {"tree", "moved", {}},
      {"dangling", "moved link", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RenameNew(dir / c.from, dir / c.to).value(), static_cast<int>(c.error))
        << c.from << " -> " << c.to;
  }
  EXPECT_EQ(scratch.Read("taken"), "kept");
  EXPECT_EQ(scratch.Read("file"), "old");
  EXPECT_TRUE(fs::is_empty(dir / "empty"));
  EXPECT_EQ(scratch.Read("moved/inner"), "x");
  EXPECT_TRUE(fs::is_symlink(dir / "moved link"));
  EXPECT_FALSE(fs::exists(dir / "tree"));
}

// Forks a child that runs `take` and then waits to be killed, holding what
// it took. The child's pid once `take` succeeded there; -1 otherwise.
pid_t ChildHolding(const std::function<bool()>& take) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    const char answer = take() ? 'y' : 'n';
    if (write(ready[1], &answer, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char answer = 0;
  const bool told = child > 0 && read(ready[0], &answer, 1) == 1;
  close(ready[0]);
  if (told && answer == 'y') return child;
  if (child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return -1;
}

TEST(LockProbeTest, SeesAnotherProcesssLockWithoutTakingOne) {
  testing_support::ScratchDir scratch;
  const fs::path file = scratch.Write(".parentlock", "");
  EXPECT_FALSE(ProbeLock(file).locked);
  EXPECT_FALSE(ProbeLock(file).error);
  EXPECT_EQ(ProbeLock(scratch.path() / "missing").error, std::errc::no_such_file_or_directory);

  // A child holds a write lock on the whole file, as a running Thunderbird does.
  const pid_t child = ChildHolding([&] {
    const int fd = open(file.c_str(), O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0;
  });
  ASSERT_GT(child, 0);
  const LockProbe held = ProbeLock(file);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(held.error);
  EXPECT_TRUE(held.locked);
  // The lock goes with its holder, as after a crash.
  EXPECT_FALSE(ProbeLock(file).locked);
}

// The lock a run holds on a file of its own: seen by the probe, refused to
// every other taker, and free again once its holder is killed outright.
TEST(HeldLockTest, IsHeldUntilItsHolderIsGoneHoweverItEnds) {
  testing_support::ScratchDir scratch;
  const fs::path file = scratch.path() / "lock";
  HeldLock held;  // made and taken by the child
  const pid_t child = ChildHolding([&] {
    held = HoldLock(file);
    return held.descriptor.valid();
  });
  ASSERT_GT(child, 0);
  const HeldLock refused = HoldLock(file);
  const bool probed = ProbeLock(file).locked;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(refused.held_by_other);
  EXPECT_FALSE(refused.error);
  EXPECT_FALSE(refused.descriptor.valid());
  EXPECT_TRUE(probed);

  // Its holder gone, the lock is free; a second taker in this process is refused too.
  HeldLock mine = HoldLock(file);
  EXPECT_TRUE(mine.descriptor.valid());
  EXPECT_FALSE(mine.error);
  EXPECT_TRUE(HoldLock(file).held_by_other);
  mine.descriptor.Reset();
  EXPECT_TRUE(HoldLock(file).descriptor.valid());

  // Never through a link, never on anything but a plain file.
  fs::create_symlink(file, scratch.path() / "link");
  EXPECT_EQ(HoldLock(scratch.path() / "link").error.value(), ELOOP);
  ASSERT_EQ(mkfifo((scratch.path() / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(HoldLock(scratch.path() / "fifo").error, std::errc::invalid_argument);
  EXPECT_EQ(HoldLock(scratch.path() / "no/lock").error, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace platform
