// The fixture tree as Thunderbird sees it once every folder's mailbox is in
// the Local Folders layout at the place the description gives: here the
// mailboxes are kestrel's own, run in a copy of each folder, so the places and
// counts of the description are checked in the real client before the
// whole-tree program exists to make them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kestrel_tree/pmmail_tree.h"
#include "tests/kestrel_tree/tree_run.h"
#include "tests/support/run_process.h"

namespace kestrel_tree_test {
namespace {

namespace fs = std::filesystem;

bool IsMessageFile(const fs::directory_entry& entry) {
  std::string extension = entry.path().extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return extension == ".msg" && entry.is_regular_file();
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(FixtureInThunderbirdTest, EveryFolderIsFoundAtItsPlaceWithItsMessages) {
  testing_support::ScratchDir scratch;
  const PmmailTree tree = BuildPmmailTree(scratch.path() / "pmmail");
  const fs::path local = scratch.path() / "local";
  std::string expected = "Trash\t0\nUnsent Messages\t0\n";
  int n = 0;
  for (const ExpectedFolder& folder : tree.folders) {
    const fs::path work = scratch.path() / "work" / std::to_string(++n);
    fs::create_directories(work);
    for (const auto& entry : fs::directory_iterator(tree.root / folder.source)) {
      if (!IsMessageFile(entry)) continue;
      const fs::path copy = work / entry.path().filename();
      fs::copy_file(entry.path(), copy);
      fs::last_write_time(copy, entry.last_write_time());
    }
    testing_support::RunOptions options;
    options.cwd = work;
    options.env["TZ"] = "UTC";
    const auto run =
        testing_support::RunProcess({(testing_support::BinDir() / "kestrel").string()}, options);
    ASSERT_EQ(run.exit_code, 0) << folder.source << "\n" << run.out << run.err;
    const fs::path mbox = local / MboxPath("PMMail", folder.thunderbird);
    fs::create_directories(mbox.parent_path());
    fs::copy_file(work / "converted.msgs", mbox);
    expected += (folder.thunderbird.empty() ? "PMMail" : "PMMail/" + folder.thunderbird) + "\t" +
                std::to_string(folder.messages) + "\n";
  }
  testing_support::RunOptions options;
  options.timeout = std::chrono::seconds(150);
  const auto seen = testing_support::RunProcess(
      {"bash", (testing_support::SourceDir() / "tests/thunderbird/read_tree.sh").string(),
       local.string()},
      options);
  ASSERT_EQ(seen.exit_code, 0) << seen.err;
  EXPECT_EQ(SortedLines(seen.out), SortedLines(expected)) << seen.out;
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
  std::string expected = "Trash\t0\nUnsent Messages\t0\n";
  for (const ExpectedFolder& folder : tree.folders) {
    expected += (folder.thunderbird.empty() ? "PMMail" : "PMMail/" + folder.thunderbird) + "\t" +
                std::to_string(folder.messages) + "\n";
  }
  testing_support::RunOptions options;
  options.timeout = std::chrono::seconds(150);
  const auto seen = testing_support::RunProcess(
      {"bash", (testing_support::SourceDir() / "tests/thunderbird/read_tree.sh").string(),
       local.string()},
      options);
  ASSERT_EQ(seen.exit_code, 0) << seen.err;
  EXPECT_EQ(SortedLines(seen.out), SortedLines(expected)) << seen.out;
  // Three levels below the account's folder, under its own name.
  EXPECT_NE(seen.out.find("PMMail/MAIN/INBOX-2/Projects/2004 Reports\t2\n"), std::string::npos)
      << seen.out;
}

}  // namespace
}  // namespace kestrel_tree_test
