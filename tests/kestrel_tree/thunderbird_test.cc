// The fixture trees as Thunderbird sees them once every folder's mailbox is in
// the Local Folders layout at the place the description gives: here the
// mailboxes are kestrel's own, run in a copy of each folder, so the places and
// counts of the description are checked in the real client before the
// whole-tree program exists to make them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/kestrel_tree/pmmail_tree.h"
#include "tests/kestrel_tree/tree_run.h"
#include "tests/support/run_process.h"

namespace kestrel_tree_test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The lines of Thunderbird's listing for `dest` and the folders below it,
// sorted: the folders Thunderbird makes of its own (140 calls one "Outbox",
// 153 "Unsent Messages") are no part of what was converted.
std::vector<std::string> FoldersUnder(const std::string& listing, const std::string& dest) {
  std::vector<std::string> lines = SortedLines(listing);
  std::erase_if(lines, [&](const std::string& line) {
    return !line.starts_with(dest + "\t") && !line.starts_with(dest + "/");
  });
  return lines;
}

// "path<TAB>count" for each folder of `tree` converted into DEST "PMMail".
std::string ExpectedListing(const PmmailTree& tree) {
  std::string expected;
  for (const ExpectedFolder& folder : tree.folders) {
    expected += (folder.thunderbird.empty() ? "PMMail" : "PMMail/" + folder.thunderbird) + "\t" +
                std::to_string(folder.messages) + "\n";
  }
  return expected;
}

// What Thunderbird itself sees of the tree of mbox files in `local` (a
// profile's Local Folders): "path<TAB>count" per folder.
testing_support::ProcessResult ReadByThunderbird(const fs::path& local) {
  testing_support::RunOptions options;
  options.timeout = std::chrono::seconds(150);
  // Another Thunderbird than the installed one, unpacked beside it (as 140
  // from Debian's main archive beside 153 from its security updates).
  if (const char* other = std::getenv("THUNDERBIRD_DIR")) options.env["THUNDERBIRD_DIR"] = other;
  return testing_support::RunProcess(
      {"bash", (testing_support::SourceDir() / "tests/thunderbird/read_tree.sh").string(),
       local.string()},
      options);
}

TEST(FixtureInThunderbirdTest, EveryFolderIsFoundAtItsPlaceWithItsMessages) {
  testing_support::ScratchDir scratch;
  const PmmailTree tree = BuildPmmailTree(scratch.path() / "pmmail");
  const fs::path local = scratch.path() / "local";
  int n = 0;
  for (const ExpectedFolder& folder : tree.folders) {
    const fs::path work = scratch.path() / "work" / std::to_string(++n);
    const KestrelOutput kestrel = RunKestrelOnCopy(tree.root / folder.source, work);
    ASSERT_EQ(kestrel.exit_code, 0) << folder.source;
    const fs::path mbox = local / MboxPath("PMMail", folder.thunderbird);
    fs::create_directories(mbox.parent_path());
    fs::copy_file(work / "converted.msgs", mbox);
  }
  const testing_support::ProcessResult seen = ReadByThunderbird(local);
  ASSERT_EQ(seen.exit_code, 0) << seen.err;
  EXPECT_EQ(FoldersUnder(seen.out, "PMMail"), SortedLines(ExpectedListing(tree))) << seen.out;
}

// kestrel-tree's own conversion, made straight into a profile's Local
// Folders, as Thunderbird sees it.
TEST(FixtureInThunderbirdTest, KestrelTreesTreeIsFoundWithEveryFolderAtItsPlace) {
  testing_support::ScratchDir scratch;
  const PmmailTree tree = BuildPmmailTree(scratch.path() / "pmmail");
  const fs::path local = scratch.path() / "local";
  fs::create_directory(local);
  const auto run = RunKestrelTree(tree.root, {local.string() + "/PMMail"}, scratch.path());
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const testing_support::ProcessResult seen = ReadByThunderbird(local);
  ASSERT_EQ(seen.exit_code, 0) << seen.err;
  EXPECT_EQ(FoldersUnder(seen.out, "PMMail"), SortedLines(ExpectedListing(tree))) << seen.out;
  // Three levels below the account's folder, under its own name.
  EXPECT_NE(seen.out.find("PMMail/MAIN/INBOX-2/Projects/2004 Reports\t2\n"), std::string::npos)
      << seen.out;
}

// A folder of every kind of name Thunderbird would not show as it is, and
// PMMail folders without messages: Thunderbird lists exactly the folders
// converted, each at its place, with all its messages.
TEST(FixtureInThunderbirdTest, EveryNameIsShownAsItIsWithItsMessages) {
  testing_support::ScratchDir scratch;
  const PmmailTree tree = BuildNamingTree(scratch.path() / "pmmail");
  const fs::path local = scratch.path() / "local";
  fs::create_directory(local);
  const auto run = RunKestrelTree(tree.root, {local.string() + "/PMMail"}, scratch.path());
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const testing_support::ProcessResult seen = ReadByThunderbird(local);
  ASSERT_EQ(seen.exit_code, 0) << seen.err;
  EXPECT_EQ(FoldersUnder(seen.out, "PMMail"), SortedLines(ExpectedListing(tree))) << seen.out;
}

// Whether some process holds a write lock on `file`, asked as Thunderbird's
// own profile lock is taken (fcntl).
bool SomeoneLocks(const fs::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock query = {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  const bool locked = fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK;
  close(fd);
  return locked;
}

// Thunderbird itself running on the profile: kestrel-tree refuses to write
// into its Local Folders, and converts once Thunderbird has ended.
TEST(FixtureInThunderbirdTest, AProfileThunderbirdRunsOnIsRefused) {
  testing_support::ScratchDir scratch;
  const PmmailTree tree = BuildPmmailTree(scratch.path() / "pmmail");
  const fs::path profile = scratch.path() / "profile";
  const fs::path local = profile / "Mail/Local Folders";
  fs::create_directories(local);
  fs::create_directory(scratch.path() / "home");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);
    const std::string home = (scratch.path() / "home").string();
    setenv("HOME", home.c_str(), 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    execlp("thunderbird", "thunderbird", "--headless", "--no-remote", "--profile", profile.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(child, child);
  bool running = false;
  for (int wait = 0; wait < 600 && !running; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    running = SomeoneLocks(profile / ".parentlock");
  }
  const auto refused =
      running ? RunKestrelTree(tree.root, {local.string() + "/PMMail"}, scratch.path() / "home")
              : testing_support::ProcessResult{};
  kill(-child, SIGTERM);
  int status = 0;
  for (int wait = 0; wait < 300 && waitpid(child, &status, WNOHANG) == 0; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(-child, SIGKILL);
  waitpid(child, &status, 0);
  ASSERT_TRUE(running) << "Thunderbird did not take its profile's lock";

  EXPECT_EQ(refused.exit_code, 3) << refused.out << refused.err;
  EXPECT_NE(refused.out.find("Thunderbird is using the profile \"" + profile.string() + "\""),
            std::string::npos)
      << refused.out;
  // Nothing of the conversion (Thunderbird may have made its own folders there).
  for (const auto& entry : fs::directory_iterator(local)) {
    EXPECT_EQ(entry.path().filename().string().find("PMMail"), std::string::npos) << entry.path();
  }
  // Ended, it holds no lock, though its "lock" link may stay behind.
  const auto converted =
      RunKestrelTree(tree.root, {local.string() + "/PMMail"}, scratch.path() / "home");
  EXPECT_EQ(converted.exit_code, 0) << converted.out << converted.err;
  EXPECT_TRUE(fs::is_regular_file(local / "PMMail"));
}

}  // namespace
}  // namespace kestrel_tree_test
