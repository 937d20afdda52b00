// The fixture tree holds what its description says, looked at independently
// of how it was built: the whole-tree tests compare against the description.
#include "tests/kestrel_tree/pmmail_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>

#include "tests/support/run_process.h"

namespace kestrel_tree_test {
namespace {

namespace fs = std::filesystem;

TEST(PmmailTreeTest, TheTreeHoldsWhatItsDescriptionSays) {
  testing_support::ScratchDir scratch;
  const PmmailTree tree = BuildPmmailTree(scratch.path());

  // Every directory with message files, found by a walk that does not follow links.
  std::map<std::string, int> counts;
  std::set<fs::file_time_type> stamps;
  std::set<std::string> extensions;
  for (auto it = fs::recursive_directory_iterator(tree.root); it != fs::end(it); ++it) {
    if (!IsMessageFile(*it)) continue;
    const std::string dir = fs::relative(it->path().parent_path(), tree.root).string();
    ++counts[dir == "." ? "" : dir];
    stamps.insert(it->last_write_time());
    extensions.insert(it->path().extension().string());
  }
  int total = 0;
  for (const ExpectedFolder& folder : tree.folders) {
    EXPECT_EQ(counts[folder.source], folder.messages) << folder.source;
    total += folder.messages;
    counts.erase(folder.source);
  }
  EXPECT_TRUE(counts.empty()) << "message files outside the folders: " << counts.begin()->first;
  EXPECT_EQ(stamps.size(), static_cast<size_t>(total)) << "last-write times are not all distinct";
  EXPECT_EQ(extensions, (std::set<std::string>{".MSG", ".Msg", ".msg"}));

  // The cases the conversion must meet are all there.
  auto place = [&](const std::string& source) {
    for (const ExpectedFolder& folder : tree.folders) {
      if (folder.source == source) return folder.thunderbird;
    }
    return std::string("(not a folder)");
  };
  EXPECT_EQ(place("MAIN.ACT/INBOX"), "MAIN/INBOX");
  EXPECT_EQ(place("MAIN.ACT/INBOX.FLD"), "MAIN/INBOX-2");
  EXPECT_EQ(place("MAIN.ACT/INBOX.FLD/Projects.FLD/2004 Reports.FLD"),
            "MAIN/INBOX-2/Projects/2004 Reports");
  EXPECT_EQ(place("MAIN.ACT/Archive.FLD"), "MAIN/Archive");
  EXPECT_EQ(place("MAIN.ACT/Empty.FLD"), "MAIN/Empty");
  EXPECT_EQ(place("TOOLS"), "(not a folder)");
  for (const std::string& link : tree.links) {
    EXPECT_TRUE(fs::is_symlink(tree.root / link)) << link;
    EXPECT_TRUE(fs::is_directory(tree.root / link)) << link;
  }
  for (const std::string& dir : tree.left_out) EXPECT_TRUE(fs::is_directory(tree.root / dir));
}

}  // namespace
}  // namespace kestrel_tree_test
