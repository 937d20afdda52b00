#include "host/file_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "tests/support/run_process.h"

namespace host {
namespace {

namespace fs = std::filesystem;

FileTreeEntry Entry(platform::LocalTime when, std::uint64_t size = 812) {
  FileTreeEntry entry;
  entry.path = "/mail/in box/ABCDEFG.MSG";
  entry.modified = when;
  entry.size = size;
  return entry;
}

TEST(FileTreeLineTest, TwelveHourClockAndShortMonth) {
  const FileTreeOptions defaults;
  const std::pair<platform::LocalTime, const char*> cases[] = {
      {{2004, 1, 5, 21, 40, 0}, " 1/05/04   9:40p         812  A----  /mail/in box/ABCDEFG.MSG"},
      {{2003, 12, 31, 0, 5, 0}, "12/31/03  12:05a         812  A----  /mail/in box/ABCDEFG.MSG"},
      {{2003, 12, 31, 12, 5, 0}, "12/31/03  12:05p         812  A----  /mail/in box/ABCDEFG.MSG"},
      {{2010, 6, 1, 11, 59, 59}, " 6/01/10  11:59a         812  A----  /mail/in box/ABCDEFG.MSG"},
      {{2010, 6, 1, 13, 0, 0}, " 6/01/10   1:00p         812  A----  /mail/in box/ABCDEFG.MSG"},
      {{2000, 10, 9, 23, 59, 0}, "10/09/00  11:59p         812  A----  /mail/in box/ABCDEFG.MSG"},
  };
  for (const auto& [when, line] : cases) {
    EXPECT_EQ(FormatFileTreeLine(Entry(when), defaults), line) << when.hour << ":" << when.minute;
  }
}

TEST(FileTreeLineTest, OtherLayoutsAndAttributes) {
  FileTreeEntry entry = Entry({2004, 1, 5, 21, 40, 7}, 12345678901ULL);
  FileTreeOptions options;
  options.layout = FileTreeOptions::Layout::kTimeStamp;
  EXPECT_EQ(FormatFileTreeLine(entry, options),
            "04/01/05/21/40  12345678901  A----  /mail/in box/ABCDEFG.MSG");
  options.layout = FileTreeOptions::Layout::kLong;
  EXPECT_EQ(FormatFileTreeLine(entry, options),
            "2004-01-05 21:40:07  12345678901  A----  /mail/in box/ABCDEFG.MSG");
  options.names_only = true;
  EXPECT_EQ(FormatFileTreeLine(entry, options), "/mail/in box/ABCDEFG.MSG");

  FileTreeEntry dir;
  dir.directory = true;
  dir.hidden = true;
  dir.read_only = true;
  EXPECT_EQ(AttributeWord(dir), "-DHR-");
  entry.read_only = true;
  EXPECT_EQ(AttributeWord(entry), "A--R-");
}

TEST(FileTreeOptionsTest, Letters) {
  auto files = ParseFileTreeOptions("F");
  ASSERT_TRUE(files);
  EXPECT_TRUE(files->files);
  EXPECT_FALSE(files->directories);
  auto dirs = ParseFileTreeOptions("ds");
  ASSERT_TRUE(dirs);
  EXPECT_FALSE(dirs->files);
  EXPECT_TRUE(dirs->directories);
  EXPECT_TRUE(dirs->recurse);
  for (const char* both : {"", "B", "FD", "fo"}) {
    auto options = ParseFileTreeOptions(both);
    ASSERT_TRUE(options) << both;
    EXPECT_EQ(options->files, true) << both;
    EXPECT_EQ(options->directories, std::string_view(both) != "fo") << both;
  }
  for (const char* long_form : {"L", "TL", "LT", "tlt"}) {
    EXPECT_EQ(ParseFileTreeOptions(long_form)->layout, FileTreeOptions::Layout::kLong) << long_form;
  }
  EXPECT_EQ(ParseFileTreeOptions("t")->layout, FileTreeOptions::Layout::kTimeStamp);
  for (const char* bad : {"X", "F ", "*", "FZ"}) {
    EXPECT_EQ(ParseFileTreeOptions(bad), std::nullopt) << bad;
  }
}

TEST(WildcardMatchTest, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.msg", "ABCDEFG.MSG", true},
      {"*.msg", "a.msg", true},
      {"*.msg", ".msg", true},
      {"*.msg", "a.msgs", false},
      {"*.msg", "converted.msgs", false},
      {"*.msg", "a.ms", false},
      {"?.msg", "a.msg", true},
      {"?.msg", "ab.msg", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abcb", false},
      {"*", "", true},
      {"", "a", false},
      {"**x", "x", true},
      {"A?C", "abc", true},
      {"\xc4*", "\xe4x", false},  // only A to Z fold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
  }
}

// A directory tree built per test, listed with the real clock in UTC.
class ListFileTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void File(const std::string& name, const std::string& bytes, int hour, int minute) {
    scratch_.Write(name, bytes);
    Stamp(name, hour, minute);
  }
  void Stamp(const std::string& name, int hour, int minute) {
    using namespace std::chrono;
    const sys_days day = year{2004} / 1 / 5;
    const auto when = day + hours{hour} + minutes{minute};
    fs::last_write_time(root_ / name,
                        file_clock::from_sys(time_point_cast<system_clock::duration>(when)));
  }
  std::vector<std::string> List(const std::string& pattern, const char* options, int* rc) {
    std::vector<std::string> lines;
    *rc = ListFileTree(pattern, *ParseFileTreeOptions(options), &lines);
    return lines;
  }
  testing_support::ScratchDir scratch_;
  const fs::path root_ = scratch_.path();
};

TEST_F(ListFileTreeTest, FilesOnlyInNameOrderWithTheirLines) {
  File("b.msg", "12345", 0, 5);
  File("A.MSG", "", 12, 5);
  File("with blank.Msg", "xy", 23, 59);
  File("notes.txt", "x", 1, 0);
  fs::create_directory(root_ / "X.MSG");
  fs::create_directory(root_ / "sub");
  File("sub/deep.msg", "", 1, 0);
  File("read-only.msg", "abc", 9, 40);
  fs::permissions(root_ / "read-only.msg", fs::perms::owner_read);

  int rc = -1;
  const auto lines = List((root_ / "*.msg").string(), "F", &rc);
  EXPECT_EQ(rc, 0);
  const std::string dir = root_.string() + "/";
  const std::vector<std::string> expected = {
      " 1/05/04  12:05p           0  A----  " + dir + "A.MSG",
      " 1/05/04  12:05a           5  A----  " + dir + "b.msg",
      " 1/05/04   9:40a           3  A--R-  " + dir + "read-only.msg",
      " 1/05/04  11:59p           2  A----  " + dir + "with blank.Msg",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(ListFileTreeTest, DirectoriesAndSubdirectories) {
  fs::create_directory(root_ / "X.MSG");
  Stamp("X.MSG", 8, 0);
  fs::create_directory(root_ / "sub");
  File("sub/deep.msg", "1", 1, 0);
  File("top.msg", "", 2, 0);
  fs::create_directory_symlink(root_, root_ / "loop");  // must not be followed
  int rc = -1;
  const std::string dir = root_.string() + "/";
  EXPECT_EQ(List(dir + "*.msg", "DO", &rc), std::vector<std::string>{dir + "X.MSG"});
  EXPECT_EQ(List(dir + "*.MSG", "SO", &rc),
            (std::vector<std::string>{dir + "X.MSG", dir + "top.msg", dir + "sub/deep.msg"}));
  EXPECT_EQ(List(dir + "*.msg", "FS", &rc)[1],
            " 1/05/04   1:00a           1  A----  " + dir + "sub/deep.msg");
}

TEST_F(ListFileTreeTest, TargetMaskPicksAndNewMaskChangesReadOnly) {
  File("plain.msg", "", 1, 0);
  File("locked.msg", "", 2, 0);
  fs::permissions(root_ / "locked.msg", fs::perms::owner_read);
  fs::create_directory(root_ / "dir.msg");
  fs::create_directory(root_ / ".hidden.msg");
  const std::string dir = root_.string() + "/";
  auto list = [&](const char* target, const char* change, int* rc) {
    FileTreeOptions options = *ParseFileTreeOptions("O");
    if (target) options.target = host::AttributeMask::Parse(target);
    if (change) options.change = host::AttributeMask::Parse(change);
    std::vector<std::string> lines;
    *rc = ListFileTree(dir + "*.msg", options, &lines);
    return lines;
  };
  int rc = -1;
  EXPECT_EQ(list("***+*", nullptr, &rc), std::vector<std::string>{dir + "locked.msg"});
  EXPECT_EQ(list("*++**", nullptr, &rc), std::vector<std::string>{dir + ".hidden.msg"});
  EXPECT_EQ(list("+**-*", nullptr, &rc), std::vector<std::string>{dir + "plain.msg"});
  EXPECT_EQ(list("-*-**", nullptr, &rc), std::vector<std::string>{dir + "dir.msg"});
  // Every file read-only, then the plain one writable again; the lines show the result.
  EXPECT_EQ(list("+****", "***+*", &rc),
            (std::vector<std::string>{dir + "locked.msg", dir + "plain.msg"}));
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(list("***+*", nullptr, &rc),
            (std::vector<std::string>{dir + "locked.msg", dir + "plain.msg"}));
  FileTreeOptions options = *ParseFileTreeOptions("F");
  options.change = host::AttributeMask::Parse("***-*");
  std::vector<std::string> lines;
  EXPECT_EQ(ListFileTree(dir + "plain.msg", options, &lines), 0);
  EXPECT_EQ(lines,
            std::vector<std::string>{" 1/05/04   1:00a           0  A----  " + dir + "plain.msg"});
  EXPECT_EQ(list("***+*", nullptr, &rc), std::vector<std::string>{dir + "locked.msg"});
}

TEST_F(ListFileTreeTest, RelativePatternsAreListedWithFullPaths) {
  File("one.msg", "", 0, 0);
  const fs::path saved = fs::current_path();
  fs::current_path(root_);
  int rc = -1;
  const auto here = List("*.msg", "FO", &rc);
  const auto dotted = List("./../" + root_.filename().string() + "/one.*", "FO", &rc);
  fs::current_path(saved);
  EXPECT_EQ(here, std::vector<std::string>{root_.string() + "/one.msg"});
  EXPECT_EQ(dotted, std::vector<std::string>{root_.string() + "/one.msg"});
}

TEST_F(ListFileTreeTest, LinksThatLeadNowhereAndFarFutureTimesAreListed) {
  fs::create_symlink("nowhere", root_ / "dangling.msg");
  fs::create_symlink("loop.msg", root_ / "loop.msg");
  File("far.msg", "abc", 0, 0);
  using namespace std::chrono;
  const sys_seconds far = sys_days{year{2300} / 1 / 1} + hours{9} + minutes{30};
  const timespec times[2] = {{far.time_since_epoch().count(), 0},
                             {far.time_since_epoch().count(), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (root_ / "far.msg").c_str(), times, 0), 0);
  int rc = -1;
  const auto lines = List((root_ / "*.msg").string(), "F", &rc);
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("           0  A----  " + (root_ / "dangling.msg").string()),
            std::string::npos)
      << lines[0];
  struct stat st;
  ASSERT_EQ(stat((root_ / "far.msg").c_str(), &st), 0);
  if (st.st_mtim.tv_sec == far.time_since_epoch().count()) {
    EXPECT_TRUE(lines[1].starts_with(" 1/01/00   9:30a           3")) << lines[1];
  }
  EXPECT_NE(lines[2].find("           0  A----  " + (root_ / "loop.msg").string()),
            std::string::npos)
      << lines[2];
}

TEST_F(ListFileTreeTest, UnreadableDirectoryIsAFailureAndAddsNothing) {
  int rc = 0;
  std::vector<std::string> lines = {"kept"};
  rc = ListFileTree((root_ / "missing/*").string(), FileTreeOptions{}, &lines);
  EXPECT_EQ(rc, kFileTreePathNotFound);
  EXPECT_EQ(lines, std::vector<std::string>{"kept"});
  File("plain", "", 0, 0);
  EXPECT_EQ(ListFileTree((root_ / "plain/*").string(), FileTreeOptions{}, &lines),
            kFileTreePathNotFound);
  // Listing is refused by permission only for an unprivileged user.
  if (geteuid() != 0) {
    fs::create_directory(root_ / "locked");
    fs::permissions(root_ / "locked", fs::perms::none);
    EXPECT_EQ(ListFileTree((root_ / "locked/*").string(), FileTreeOptions{}, &lines),
              kFileTreeAccessDenied);
  }
}

}  // namespace
}  // namespace host
