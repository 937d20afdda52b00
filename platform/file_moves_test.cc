// The two file-system questions of a conversion put in place at its end: a
// rename that never replaces, and whether another process holds a lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/lock_probe.h"
#include "platform/rename_new.h"
#include "tests/support/run_process.h"

namespace platform {
namespace {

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

TEST(LockProbeTest, SeesAnotherProcesssLockWithoutTakingOne) {
  testing_support::ScratchDir scratch;
  const fs::path file = scratch.Write(".parentlock", "");
  EXPECT_FALSE(ProbeLock(file).locked);
  EXPECT_FALSE(ProbeLock(file).error);
  EXPECT_EQ(ProbeLock(scratch.path() / "missing").error, std::errc::no_such_file_or_directory);

  // A child holds a write lock on the whole file, as a running Thunderbird does.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(file.c_str(), O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    char answer = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
    if (write(ready[1], &answer, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  EXPECT_EQ(answer, 'y');
  const LockProbe held = ProbeLock(file);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(held.error);
  EXPECT_TRUE(held.locked);
  // The lock goes with its holder, as after a crash.
  EXPECT_FALSE(ProbeLock(file).locked);
}

}  // namespace
}  // namespace platform
