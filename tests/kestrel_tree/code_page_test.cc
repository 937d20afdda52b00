// Folder names as OS/2 wrote them: a name that is not UTF-8 is decoded from
// the OS/2 code page (850 unless --codepage names another) and told; a valid
// UTF-8 name stays as it is; a control byte stays a control character; an
// unknown code page is refused; --update names a new folder as a first run.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/kestrel_tree/tree_run.h"
#include "tests/support/run_process.h"

namespace kestrel_tree_test {
namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;

// The mailboxes in a .sbd directory: its folders' names.
std::set<std::string> FoldersBelow(const fs::path& sbd) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(sbd)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && !name.starts_with(".")) names.insert(name);  // not the record
  }
  return names;
}

TEST(TreeCodePageTest, ANameThatIsNotUtf8IsDecodedFromTheOs2CodePage) {
  // The folder each directory becomes with code page 850 (the default), 437
  // and 857.
  const char* const kPages[] = {"850", "437", "857"};
  const struct {
    std::string directory;
    std::string given[3];
  } names[] = {
      {"Caf\x82.FLD", {"Caf\xC3\xA9", "Caf\xC3\xA9", "Caf\xC3\xA9"}},  // é in all three
      {"\x9B"
       "re.FLD",
       {"\xC3\xB8re", "\xC2\xA2re", "\xC3\xB8re"}},  // ø, ¢, ø
      // ı, a box corner, and a byte 857 has no character for.
      {"\xD5"
       "x.FLD",
       {"\xC4\xB1x", "\xE2\x95\x92x", "_x"}},
      {"\xC3\xA4rger.FLD", {"\xC3\xA4rger", "\xC3\xA4rger", "\xC3\xA4rger"}},  // UTF-8: as it is
      {"Ctl\x01.FLD", {"Ctl_", "Ctl_", "Ctl_"}},  // a control character
      {"\x81\x01"
       ".FLD",
       {"\xC3\xBC_", "\xC3\xBC_", "\xC3\xBC_"}},                             // ü and a control
      {"B\xC3\xBCRO.FLD", {"B\xC3\xBCRO", "B\xC3\xBCRO", "B\xC3\xBCRO"}},    // BÜRO in UTF-8 ...
      {"b\x81ro.FLD", {"b\xC3\xBCro-2", "b\xC3\xBCro-2", "b\xC3\xBCro-2"}},  // ... büro in OS/2's
  };
  for (int page = 0; page < 3; ++page) {
    testing_support::ScratchDir scratch;
    for (const auto& name : names) {
      scratch.Write("pmmail/" + name.directory + "/A.MSG", "Subject: a\r\n\r\nbody\r\n");
    }
    fs::create_directory(scratch.path() / "out");
    fs::create_directory(scratch.path() / "home");
    std::vector<std::string> args = {"../out/PMMail"};
    if (page > 0) args.insert(args.begin(), {"--codepage", kPages[page]});
    const ProcessResult run =
        RunKestrelTree(scratch.path() / "pmmail", args, scratch.path() / "home");
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    std::set<std::string> expected;
    for (const auto& name : names) expected.insert(name.given[page]);
    EXPECT_EQ(FoldersBelow(scratch.path() / "out/PMMail.sbd"), expected) << kPages[page];
    const std::string told =
        std::string(" Renamed: \"Caf<82>.FLD\" becomes folder \"Caf\xC3\xA9\" ") +
        "(decoded from code page " + kPages[page] + ").";
    EXPECT_NE(run.out.find(told), std::string::npos) << run.out;
    const std::string report = scratch.Read("home/kestrel-tree-PMMail.files");
    EXPECT_NE(
        report.find("Files converted in \"Caf<82>.FLD\" into folder \"PMMail/Caf\xC3\xA9\":\r\n" +
                    told.substr(1) + "\r\n"),
        std::string::npos)
        << report;
    EXPECT_EQ(run.out.find("\xC3\xA4rger\" becomes"), std::string::npos) << run.out;
  }
}

TEST(TreeCodePageTest, AnUnknownCodePageIsRefusedWithNothingWritten) {
  testing_support::ScratchDir scratch;
  scratch.Write("pmmail/A.MSG", "Subject: a\r\n\r\nbody\r\n");
  fs::create_directory(scratch.path() / "out");
  fs::create_directory(scratch.path() / "home");
  const std::string before = Listing(scratch.path());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--codepage", "1252", "../out/PMMail"},
        std::vector<std::string>{"--codepage", "utf-8", "../out/PMMail"},
        std::vector<std::string>{"--codepage"}}) {
    const ProcessResult run =
        RunKestrelTree(scratch.path() / "pmmail", args, scratch.path() / "home");
    EXPECT_EQ(run.exit_code, 3) << args.size() << run.out << run.err;
    const std::string page = args.size() == 1 ? "" : args[1];
    EXPECT_TRUE(run.err.starts_with("kestrel-tree: unknown code page \"" + page +
                                    "\"; the OS/2 code pages it knows: 437 "))
        << run.err;
    for (const char* known : {" 850 ", " 852 ", " 855 ", " 857 ", " 860 ", " 861 ", " 863 ",
                              " 865 ", " 866 ", " 869"}) {
      EXPECT_NE(run.err.find(known), std::string::npos) << known << " " << run.err;
    }
    EXPECT_EQ(Listing(scratch.path()), before);
  }
}

// A folder that appears after the first run gets, in the update, the name a
// first run with the same code page gives it: the first run's code page,
// kept in the record, unless the update names another.
TEST(TreeCodePageTest, AnUpdateNamesANewFolderAsAFirstRunWould) {
  testing_support::ScratchDir scratch;
  scratch.Write("pmmail/A.MSG", "Subject: a\r\n\r\nbody\r\n");
  fs::create_directory(scratch.path() / "out");
  fs::create_directory(scratch.path() / "home");
  const fs::path home = scratch.path() / "home";
  ASSERT_EQ(RunKestrelTree(scratch.path() / "pmmail", {"--codepage", "437", "../out/PMMail"}, home)
                .exit_code,
            0);
  scratch.Write(
      "pmmail/\x9B"
      "re.FLD/B.MSG",
      "Subject: b\r\n\r\nbody\r\n");
  const ProcessResult update =
      RunKestrelTree(scratch.path() / "pmmail", {"--update", "../out/PMMail"}, home);
  ASSERT_EQ(update.exit_code, 0) << update.out << update.err;
  EXPECT_NE(update.out.find("Renamed: \"<9B>re.FLD\" becomes folder \"\xC2\xA2re\" "
                            "(decoded from code page 437)."),
            std::string::npos)
      << update.out;
  // Named by the update itself, the code page holds for that update only.
  scratch.Write(
      "pmmail/\x9B"
      "x.FLD/C.MSG",
      "Subject: c\r\n\r\nbody\r\n");
  const ProcessResult other = RunKestrelTree(
      scratch.path() / "pmmail", {"--update", "--codepage", "850", "../out/PMMail"}, home);
  ASSERT_EQ(other.exit_code, 0) << other.out << other.err;
  const ProcessResult first =
      RunKestrelTree(scratch.path() / "pmmail", {"--codepage", "437", "../out/First"}, home);
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  EXPECT_EQ(FoldersBelow(scratch.path() / "out/PMMail.sbd"),
            (std::set<std::string>{"\xC2\xA2re", "\xC3\xB8x"}));
  EXPECT_EQ(FoldersBelow(scratch.path() / "out/First.sbd"),
            (std::set<std::string>{"\xC2\xA2re", "\xC2\xA2x"}));
}

// A record whose code page this system cannot convert: the update is
// refused before anything is written, unless --codepage names one.
TEST(TreeCodePageTest, AnUpdateWhoseRecordedCodePageIsUnknownIsRefused) {
  testing_support::ScratchDir scratch;
  scratch.Write("pmmail/A.MSG", "Subject: a\r\n\r\nbody\r\n");
  fs::create_directory(scratch.path() / "out");
  fs::create_directory(scratch.path() / "home");
  const fs::path home = scratch.path() / "home";
  ASSERT_EQ(RunKestrelTree(scratch.path() / "pmmail", {"../out/PMMail"}, home).exit_code, 0);
  std::string text = scratch.Read("out/.PMMail.kestrel-tree-record");
  const size_t at = text.find("\ncodepage 850\n");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 14, "\ncodepage 1252\n");
  scratch.Write("out/.PMMail.kestrel-tree-record", text);
  scratch.Write(
      "pmmail/\x9B"
      "re.FLD/B.MSG",
      "Subject: b\r\n\r\nbody\r\n");
  const std::string before = Listing(scratch.path() / "out");
  const ProcessResult refused =
      RunKestrelTree(scratch.path() / "pmmail", {"--update", "../out/PMMail"}, home);
  EXPECT_EQ(refused.exit_code, 3) << refused.out << refused.err;
  EXPECT_NE(refused.out.find("names code page \"1252\", which this system cannot convert; "
                             "give the code page with --codepage."),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(Listing(scratch.path() / "out"), before);
  const ProcessResult given = RunKestrelTree(
      scratch.path() / "pmmail", {"--update", "--codepage", "850", "../out/PMMail"}, home);
  EXPECT_EQ(given.exit_code, 0) << given.out << given.err;
  EXPECT_EQ(FoldersBelow(scratch.path() / "out/PMMail.sbd"), std::set<std::string>{"\xC3\xB8re"});
}

}  // namespace
}  // namespace kestrel_tree_test
