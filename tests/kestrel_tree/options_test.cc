// kestrel-tree's command line: the options before DEST, "--" ending them,
// --help and --version answering with nothing written, an unknown option
// refused, and --read giving every record Thunderbird's read flag and
// changing nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/kestrel_tree/pmmail_tree.h"
#include "tests/kestrel_tree/tree_run.h"
#include "tests/support/run_process.h"

namespace kestrel_tree_test {
namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;

TEST(OptionsTest, HelpAndVersionAnswerWithNothingWritten) {
  struct Case {
    std::vector<std::string> args;
    std::string starts;
  };
  const Case cases[] = {
      {{"--help"}, "Usage: kestrel-tree [OPTION]... [DEST]\n"},
      {{"-h", "../out/PMMail"}, "Usage: kestrel-tree [OPTION]... [DEST]\n"},
      {{"--read", "--help"}, "Usage: kestrel-tree [OPTION]... [DEST]\n"},
      {{"--version"}, "kestrel-tree " PLOVER_VERSION " (REXX interpreter REXX-Regina_3.6"},
  };
  for (const Case& c : cases) {
    testing_support::ScratchDir scratch;
    const PmmailTree tree = BuildPmmailTree(scratch.path() / "pmmail");
    fs::create_directory(scratch.path() / "out");
    fs::create_directory(scratch.path() / "home");
    const std::string before = Listing(scratch.path());
    const ProcessResult run = RunKestrelTree(tree.root, c.args, scratch.path() / "home");
    EXPECT_EQ(run.exit_code, 0) << c.args[0] << run.out << run.err;
    EXPECT_TRUE(run.out.starts_with(c.starts)) << c.args[0] << "\n" << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << c.args[0] << ": no colours, no screen";
    EXPECT_EQ(Listing(scratch.path()), before) << c.args[0];
  }
}

// Every option --help lists is in the manual page, and every exit status.
TEST(OptionsTest, TheManualPageHasEveryOptionAndReturnCodeOfTheHelp) {
  testing_support::ScratchDir scratch;
  const ProcessResult help = RunKestrelTree(scratch.path(), {"--help"}, scratch.path());
  ASSERT_EQ(help.exit_code, 0);
  const std::string page =
      testing_support::ReadFile(testing_support::SourceDir() / "man/kestrel-tree.1");
  std::set<std::string> options;
  const std::regex option("(^|[ ,])(--?[a-z]*)");
  for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option);
       it != std::sregex_iterator(); ++it) {
    options.insert((*it)[2]);
  }
  for (const char* expected : {"--update", "--read", "-h", "--help", "--version", "--"}) {
    EXPECT_TRUE(options.count(expected)) << expected << "\n" << help.out;
  }
  for (const std::string& name : options) {
    std::string escaped;
    for (char c : name) escaped += c == '-' ? "\\-" : std::string(1, c);
    EXPECT_NE(page.find(".B " + escaped), std::string::npos) << name;
  }
  for (const char* code : {"0", "1", "2", "3", "4", "130"}) {
    EXPECT_NE(page.find(".TP\n.B " + std::string(code) + "\n"), std::string::npos) << code;
  }
}

TEST(OptionsTest, AnUnknownOptionIsRefusedAndDoubleDashEndsTheOptions) {
  testing_support::ScratchDir scratch;
  const PmmailTree tree = BuildPmmailTree(scratch.path() / "pmmail");
  fs::create_directory(scratch.path() / "out");
  fs::create_directory(scratch.path() / "home");
  const std::string before = Listing(scratch.path());
  const ProcessResult unknown =
      RunKestrelTree(tree.root, {"--reed", "../out/PMMail"}, scratch.path() / "home");
  EXPECT_EQ(unknown.exit_code, 3) << unknown.out << unknown.err;
  EXPECT_EQ(unknown.err,
            "kestrel-tree: unknown option \"--reed\"; kestrel-tree --help lists the options.\n");
  EXPECT_EQ(Listing(scratch.path()), before);

  // After "--", "--read" is DEST's name (here one inside the PMMail directory).
  const ProcessResult named = RunKestrelTree(tree.root, {"--", "--read"}, scratch.path() / "home");
  EXPECT_EQ(named.exit_code, 3) << named.out << named.err;
  EXPECT_NE(named.out.find((tree.root / "--read").string() + "\" is inside the PMMail directory"),
            std::string::npos)
      << named.out;
  EXPECT_EQ(Listing(scratch.path()), before);

  const ProcessResult converted =
      RunKestrelTree(tree.root, {"--", "../out/PMMail"}, scratch.path() / "home");
  EXPECT_EQ(converted.exit_code, 0) << converted.out << converted.err;
  EXPECT_TRUE(fs::is_regular_file(scratch.path() / "out/PMMail"));
}

// With --read every record's status word is Thunderbird's read flag; the
// records are otherwise the bytes of a run without it.
TEST(OptionsTest, ReadMarksEveryRecordReadAndChangesNothingElse) {
  testing_support::ScratchDir scratch;
  const PmmailTree tree = BuildPmmailTree(scratch.path() / "pmmail");
  fs::create_directories(scratch.path() / "plain");
  fs::create_directories(scratch.path() / "read");
  fs::create_directory(scratch.path() / "home");
  ASSERT_EQ(RunKestrelTree(tree.root, {"../plain/PMMail"}, scratch.path() / "home").exit_code, 0);
  const ProcessResult run =
      RunKestrelTree(tree.root, {"--read", "../read/PMMail"}, scratch.path() / "home");
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const std::string unread = "\r\nX-Mozilla-Status: 0000\r\nX-Mozilla-Status2: 00000000\r\n";
  const std::string read = "\r\nX-Mozilla-Status: 0001\r\nX-Mozilla-Status2: 00000000\r\n";
  int records = 0;
  for (const ExpectedFolder& folder : tree.folders) {
    std::string expected =
        testing_support::ReadFile(MboxPath(scratch.path() / "plain/PMMail", folder.thunderbird));
    for (size_t at = expected.find(unread); at != std::string::npos;
         at = expected.find(unread, at + read.size())) {
      expected.replace(at, unread.size(), read);
      ++records;
    }
    EXPECT_EQ(
        testing_support::ReadFile(MboxPath(scratch.path() / "read/PMMail", folder.thunderbird)),
        expected)
        << folder.source;
  }
  EXPECT_EQ(records, 17);

  // An update gives its new records the flag its own --read asks for, and
  // leaves the records there as they were.
  const ExpectedFolder& folder = tree.folders.back();
  const fs::path plain_mbox = MboxPath(scratch.path() / "plain/PMMail", folder.thunderbird);
  const fs::path read_mbox = MboxPath(scratch.path() / "read/PMMail", folder.thunderbird);
  const std::string plain_before = testing_support::ReadFile(plain_mbox);
  const std::string read_before = testing_support::ReadFile(read_mbox);
  scratch.Write(fs::relative(tree.root / folder.source / "00000099.MSG", scratch.path()),
                "Subject: new\r\n\r\nbody\r\n");
  const ProcessResult read_update =
      RunKestrelTree(tree.root, {"--update", "--read", "../plain/PMMail"}, scratch.path() / "home");
  ASSERT_EQ(read_update.exit_code, 0) << read_update.out << read_update.err;
  const ProcessResult plain_update =
      RunKestrelTree(tree.root, {"--update", "../read/PMMail"}, scratch.path() / "home");
  ASSERT_EQ(plain_update.exit_code, 0) << plain_update.out << plain_update.err;
  const std::string plain_after = testing_support::ReadFile(plain_mbox);
  const std::string read_after = testing_support::ReadFile(read_mbox);
  ASSERT_TRUE(plain_after.starts_with(plain_before)) << folder.source;
  ASSERT_TRUE(read_after.starts_with(read_before)) << folder.source;
  const std::string added_read = plain_after.substr(plain_before.size());
  std::string added_unread = read_after.substr(read_before.size());
  ASSERT_EQ(added_unread.find(unread), added_unread.find("\r\n")) << added_unread;
  EXPECT_NE(added_unread.find("Subject: new"), std::string::npos) << added_unread;
  added_unread.replace(added_unread.find(unread), unread.size(), read);
  EXPECT_EQ(added_read, added_unread);
}

}  // namespace
}  // namespace kestrel_tree_test
