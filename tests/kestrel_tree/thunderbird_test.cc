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
#include <functional>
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

// How read_tree.sh is run: with time for a loaded machine, and with another
// Thunderbird than the installed one when THUNDERBIRD_DIR names one unpacked
// beside it (as 140 from Debian's main archive beside 153 from its security
// updates).
testing_support::RunOptions ReadTreeOptions() {
  testing_support::RunOptions options;
  options.timeout = std::chrono::seconds(150);
  if (const char* other = std::getenv("THUNDERBIRD_DIR")) options.env["THUNDERBIRD_DIR"] = other;
  return options;
}

// What Thunderbird itself sees of the tree of mbox files in `local` (a
// profile's Local Folders): "path<TAB>count" per folder.
testing_support::ProcessResult ReadByThunderbird(const fs::path& local) {
  const testing_support::RunOptions options = ReadTreeOptions();
  return testing_support::RunProcess(
      {"bash", (testing_support::SourceDir() / "tests/thunderbird/read_tree.sh").string(),
       local.string()},
      options);
}

// Thunderbird run on a profile that is kept (its Local Folders read in
// place, its indexes and marks staying there), first marking the messages
// `marks` names (read_tree.cfg), listing every message too.
testing_support::ProcessResult ReadWithProfile(const fs::path& profile, const std::string& marks) {
  testing_support::RunOptions options = ReadTreeOptions();
  options.env["READ_TREE_MARKS"] = marks;
  options.env["READ_TREE_MESSAGES"] = "1";
  return testing_support::RunProcess(
      {"bash", (testing_support::SourceDir() / "tests/thunderbird/read_tree.sh").string(),
       "--profile", profile.string()},
      options);
}

// Thunderbird run as the user whose home is `home`, on the profile it
// chooses itself (making one on its first start); `make_local_folders` adds
// Local Folders first where that profile has none, as its account settings
// do. The listing is "no Local Folders" for a profile without them.
testing_support::ProcessResult ReadAsUser(const fs::path& home, bool make_local_folders) {
  testing_support::RunOptions options = ReadTreeOptions();
  if (make_local_folders) options.env["READ_TREE_MAKE_LOCAL_FOLDERS"] = "1";
  return testing_support::RunProcess(
      {"bash", (testing_support::SourceDir() / "tests/thunderbird/read_tree.sh").string(), "--home",
       home.string()},
      options);
}

// The lines of a listing that start with `prefix` followed by a tab or "#".
std::string LinesOf(const std::string& listing, const std::string& prefix) {
  std::string lines;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix + "\t") || line.starts_with(prefix + "#")) lines += line + "\n";
  }
  return lines;
}

// The migration as a user makes it: converted into the profile, read once in
// Thunderbird (which makes its indexes), a message marked read, one starred
// and one tagged there; then the update adds mail to two folders and one new
// folder. Thunderbird shows every folder with its new count, and the read
// and starred marks kept; the tag is gone (kept only in the index, which
// Thunderbird rebuilds from the grown mailbox). The record, a dot-file in
// PMMail.sbd, is never shown as a folder.
TEST(FixtureInThunderbirdTest, AnUpdateShowsTheNewMailAndKeepsTheReadAndStarredMarks) {
  testing_support::ScratchDir scratch;
  const PmmailTree tree = BuildPmmailTree(scratch.path() / "pmmail");
  const fs::path profile = scratch.path() / "profile";
  const fs::path local = profile / "Mail/Local Folders";
  fs::create_directories(local);
  const auto first = RunKestrelTree(tree.root, {local.string() + "/PMMail"}, scratch.path());
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  ASSERT_TRUE(fs::exists(local / "PMMail.sbd/.kestrel-tree-record"));
  const auto marked = ReadWithProfile(profile,
                                      "read PMMail/MAIN/INBOX-2 1;star PMMail/MAIN/SENT 1;"
                                      "tag PMMail/MAIN/SENT 2 $label1");
  ASSERT_EQ(marked.exit_code, 0) << marked.err;
  EXPECT_EQ(LinesOf(marked.out, "PMMail/MAIN/SENT"),
            "PMMail/MAIN/SENT\t2\n"
            "PMMail/MAIN/SENT#1\tMessage 12 in MAIN/SENT\tunread starred\n"
            "PMMail/MAIN/SENT#2\tMessage 13 in MAIN/SENT\tunread keywords=$label1\n");
  ASSERT_TRUE(fs::exists(local / "PMMail.sbd/MAIN.sbd/SENT.msf"));

  scratch.Write("pmmail/MAIN.ACT/INBOX.FLD/00000009.MSG", "Subject: New in the inbox\r\n\r\nb\r\n");
  scratch.Write("pmmail/MAIN.ACT/SENT.FLD/00000009.MSG", "Subject: New in sent\r\n\r\nb\r\n");
  scratch.Write("pmmail/MAIN.ACT/New.FLD/00000001.MSG", "Subject: New folder\r\n\r\nb\r\n");
  const auto update =
      RunKestrelTree(tree.root, {"--update", local.string() + "/PMMail"}, scratch.path());
  ASSERT_EQ(update.exit_code, 0) << update.out << update.err;

  const auto seen = ReadWithProfile(profile, "");
  ASSERT_EQ(seen.exit_code, 0) << seen.err;
  std::string expected = "PMMail/MAIN/New\t1\n";
  for (const ExpectedFolder& folder : tree.folders) {
    const int more = folder.thunderbird == "MAIN/INBOX-2" || folder.thunderbird == "MAIN/SENT";
    expected += (folder.thunderbird.empty() ? "PMMail" : "PMMail/" + folder.thunderbird) + "\t" +
                std::to_string(folder.messages + more) + "\n";
  }
  std::string folders;
  std::istringstream lines(seen.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find('#') == std::string::npos) folders += line + "\n";
  }
  EXPECT_EQ(FoldersUnder(folders, "PMMail"), SortedLines(expected)) << seen.out;
  EXPECT_EQ(LinesOf(seen.out, "PMMail/MAIN/INBOX-2"),
            "PMMail/MAIN/INBOX-2\t4\n"
            "PMMail/MAIN/INBOX-2#1\tMessage 6 in MAIN/INBOX-2\tread\n"
            "PMMail/MAIN/INBOX-2#2\tMessage 7 in MAIN/INBOX-2\tunread\n"
            "PMMail/MAIN/INBOX-2#3\tMessage 8 in MAIN/INBOX-2\tunread\n"
            "PMMail/MAIN/INBOX-2#4\tNew in the inbox\tunread\n");
  EXPECT_EQ(LinesOf(seen.out, "PMMail/MAIN/SENT"),
            "PMMail/MAIN/SENT\t3\n"
            "PMMail/MAIN/SENT#1\tMessage 12 in MAIN/SENT\tunread starred\n"
            "PMMail/MAIN/SENT#2\tMessage 13 in MAIN/SENT\tunread\n"
            "PMMail/MAIN/SENT#3\tNew in sent\tunread\n");
  EXPECT_EQ(LinesOf(seen.out, "PMMail/MAIN/New"),
            "PMMail/MAIN/New\t1\nPMMail/MAIN/New#1\tNew folder\tunread\n");
}

// A DEST without subfolders keeps its record beside it, in Local Folders
// itself: Thunderbird does not show it either. What it shows beyond the
// folders it makes of its own in an empty Local Folders is the converted
// folder alone.
TEST(FixtureInThunderbirdTest, TheRecordBesideAFolderIsNotShown) {
  testing_support::ScratchDir scratch;
  const fs::path empty = scratch.path() / "empty";
  fs::create_directory(empty);
  const testing_support::ProcessResult own = ReadByThunderbird(empty);
  ASSERT_EQ(own.exit_code, 0) << own.err;
  std::vector<std::string> expected = SortedLines(own.out);
  expected.emplace_back("PMMail\t1");
  std::sort(expected.begin(), expected.end());

  scratch.Write("pmmail/A.MSG", "Subject: a\r\n\r\nbody\r\n");
  const fs::path local = scratch.path() / "local";
  fs::create_directory(local);
  const auto run =
      RunKestrelTree(scratch.path() / "pmmail", {local.string() + "/PMMail"}, scratch.path());
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  ASSERT_TRUE(fs::exists(local / ".PMMail.kestrel-tree-record"));
  const testing_support::ProcessResult seen = ReadByThunderbird(local);
  ASSERT_EQ(seen.exit_code, 0) << seen.err;
  EXPECT_EQ(SortedLines(seen.out), expected) << seen.out;
}

// The profile Thunderbird makes on its first start and uses from then on is
// the one kestrel-tree finds without DEST: refused while it has no Local
// Folders, converted into once it has, and Thunderbird, choosing its profile
// itself, shows the folders, also with what an update added.
TEST(FixtureInThunderbirdTest, WithoutDestTheProfileThunderbirdUsesGetsTheFolder) {
  testing_support::ScratchDir scratch;
  scratch.Write("pmmail/A.MSG", "Subject: a\r\n\r\nbody\r\n");
  scratch.Write("pmmail/Inbox.FLD/B.MSG", "Subject: b\r\n\r\nbody\r\n");
  const fs::path home = scratch.path() / "home";
  const auto first = ReadAsUser(home, false);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  ASSERT_EQ(first.out, "no Local Folders\n");
  ASSERT_TRUE(fs::exists(home / ".thunderbird/profiles.ini"));

  const std::string before = Listing(home);
  const auto refused = RunKestrelTree(scratch.path() / "pmmail", {}, home);
  EXPECT_EQ(refused.exit_code, 3) << refused.out << refused.err;
  EXPECT_NE(refused.out.find("\" has no Local Folders yet."), std::string::npos) << refused.out;
  EXPECT_NE(refused.out.find(" Start Thunderbird once to make one"), std::string::npos)
      << refused.out;
  EXPECT_EQ(Listing(home), before);

  const auto added = ReadAsUser(home, true);
  ASSERT_EQ(added.exit_code, 0) << added.err;
  ASSERT_EQ(FoldersUnder(added.out, "PMMail"), std::vector<std::string>{}) << added.out;
  const auto converted = RunKestrelTree(scratch.path() / "pmmail", {}, home);
  ASSERT_EQ(converted.exit_code, 0) << converted.out << converted.err;
  EXPECT_NE(converted.out.find(" Thunderbird profile \""), std::string::npos) << converted.out;
  const auto seen = ReadAsUser(home, false);
  ASSERT_EQ(seen.exit_code, 0) << seen.err;
  EXPECT_EQ(FoldersUnder(seen.out, "PMMail"), SortedLines("PMMail\t1\nPMMail/Inbox\t1\n"))
      << seen.out;

  scratch.Write("pmmail/Inbox.FLD/C.MSG", "Subject: c\r\n\r\nbody\r\n");
  const auto update = RunKestrelTree(scratch.path() / "pmmail", {"--update"}, home);
  ASSERT_EQ(update.exit_code, 0) << update.out << update.err;
  const auto updated = ReadAsUser(home, false);
  ASSERT_EQ(updated.exit_code, 0) << updated.err;
  EXPECT_EQ(FoldersUnder(updated.out, "PMMail"), SortedLines("PMMail\t1\nPMMail/Inbox\t2\n"))
      << updated.out;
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

// Names OS/2 wrote in a Central European and a Cyrillic code page, decoded
// as --codepage names: Thunderbird lists them, each with its messages.
TEST(FixtureInThunderbirdTest, NamesDecodedFromTheCodePageGivenAreShownWithTheirMessages) {
  const struct {
    const char* page;
    std::string directory;
    std::string folder;
  } kNames[] = {
      {"852",
       "\xAC"
       "esko.FLD",
       "\xC4\x8C"
       "esko"},                                               // Česko
      {"852", "P\xFD\xA1lohy.FLD", "P\xC5\x99\xC3\xADlohy"},  // Přílohy
      {"866", "\x8F\xA8\xE1\xEC\xAC\xA0.FLD",
       "\xD0\x9F\xD0\xB8\xD1\x81\xD1\x8C\xD0\xBC\xD0\xB0"},  // Письма
  };
  for (const char* page : {"852", "866"}) {
    testing_support::ScratchDir scratch;
    std::string expected = "PMMail\t0\n";
    int messages = 0;
    for (const auto& name : kNames) {
      if (std::string(name.page) != page) continue;
      ++messages;
      for (int i = 1; i <= messages; ++i) {
        scratch.Write("pmmail/" + name.directory + "/0000000" + std::to_string(i) + ".MSG",
                      "Subject: " + std::to_string(i) + "\r\n\r\nbody\r\n");
      }
      expected += "PMMail/" + name.folder + "\t" + std::to_string(messages) + "\n";
    }
    const fs::path local = scratch.path() / "local";
    fs::create_directory(local);
    const auto run =
        RunKestrelTree(scratch.path() / "pmmail", {"--codepage", page, local.string() + "/PMMail"},
                       scratch.path());
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const testing_support::ProcessResult seen = ReadByThunderbird(local);
    ASSERT_EQ(seen.exit_code, 0) << seen.err;
    EXPECT_EQ(FoldersUnder(seen.out, "PMMail"), SortedLines(expected)) << page << seen.out;
  }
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

// Runs `during` while Thunderbird itself runs on `profile` (as a user whose
// home is `home`) and holds its lock; false when it took no lock.
bool WhileThunderbirdRuns(const fs::path& profile, const fs::path& home,
                          const std::function<void()>& during) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    setpgid(0, 0);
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
  if (running) during();
  kill(-child, SIGTERM);
  int status = 0;
  for (int wait = 0; wait < 300 && waitpid(child, &status, WNOHANG) == 0; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(-child, SIGKILL);
  waitpid(child, &status, 0);
  return running;
}

// Thunderbird itself running on the profile: kestrel-tree refuses to write
// into its Local Folders, and converts once Thunderbird has ended; so does
// --update, which changes nothing while Thunderbird runs.
TEST(FixtureInThunderbirdTest, AProfileThunderbirdRunsOnIsRefused) {
  testing_support::ScratchDir scratch;
  const PmmailTree tree = BuildPmmailTree(scratch.path() / "pmmail");
  const fs::path profile = scratch.path() / "profile";
  const fs::path local = profile / "Mail/Local Folders";
  const fs::path home = scratch.path() / "home";
  fs::create_directories(local);
  fs::create_directory(home);
  testing_support::ProcessResult refused;
  ASSERT_TRUE(WhileThunderbirdRuns(profile, home, [&] {
    refused = RunKestrelTree(tree.root, {local.string() + "/PMMail"}, home);
  })) << "Thunderbird did not take its profile's lock";
  EXPECT_EQ(refused.exit_code, 3) << refused.out << refused.err;
  EXPECT_NE(refused.out.find("Thunderbird is using the profile \"" + profile.string() + "\""),
            std::string::npos)
      << refused.out;
  // Nothing of the conversion (Thunderbird may have made its own folders there).
  for (const auto& entry : fs::directory_iterator(local)) {
    EXPECT_EQ(entry.path().filename().string().find("PMMail"), std::string::npos) << entry.path();
  }
  // Ended, it holds no lock, though its "lock" link may stay behind.
  const auto converted = RunKestrelTree(tree.root, {local.string() + "/PMMail"}, home);
  EXPECT_EQ(converted.exit_code, 0) << converted.out << converted.err;
  EXPECT_TRUE(fs::is_regular_file(local / "PMMail"));

  scratch.Write("pmmail/MAIN.ACT/INBOX.FLD/00000009.MSG", "Subject: New\r\n\r\nb\r\n");
  const auto contents = [&] {
    std::string all = testing_support::ReadFile(local / "PMMail.sbd/.kestrel-tree-record");
    for (const ExpectedFolder& folder : tree.folders) {
      all += testing_support::ReadFile(local / MboxPath("PMMail", folder.thunderbird));
    }
    return all;
  };
  const std::string before = contents();
  testing_support::ProcessResult update_refused;
  ASSERT_TRUE(WhileThunderbirdRuns(profile, home, [&] {
    update_refused = RunKestrelTree(tree.root, {"--update", local.string() + "/PMMail"}, home);
  })) << "Thunderbird did not take its profile's lock";
  EXPECT_EQ(update_refused.exit_code, 3) << update_refused.out << update_refused.err;
  EXPECT_NE(update_refused.out.find("Thunderbird is using the profile"), std::string::npos)
      << update_refused.out;
  EXPECT_EQ(contents(), before);
  const auto updated = RunKestrelTree(tree.root, {"--update", local.string() + "/PMMail"}, home);
  EXPECT_EQ(updated.exit_code, 0) << updated.out << updated.err;
  EXPECT_NE(contents(), before);
}

}  // namespace
}  // namespace kestrel_tree_test
