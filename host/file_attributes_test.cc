#include "host/file_attributes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_process.h"

namespace host {
namespace {

namespace fs = std::filesystem;

TEST(AttributeMaskTest, ParsesFivePositionsOfStarPlusMinus) {
  for (const char* good : {"*****", "+-*+-", "-----", "+++++"}) {
    EXPECT_TRUE(AttributeMask::Parse(good)) << good;
  }
  for (const char* bad : {"", "****", "******", "**R**", "*** *", "+*-*x"}) {
    EXPECT_FALSE(AttributeMask::Parse(bad)) << bad;
  }
}

TEST(AttributeMaskTest, MatchesTheWayTheOs2ExamplesRead) {
  const FileAttributes file{.archive = true};
  const FileAttributes read_only_file{.archive = true, .read_only = true};
  const FileAttributes hidden_directory{.directory = true, .hidden = true};
  const FileAttributes only_read_only{.read_only = true};
  struct Case {
    const char* mask;
    FileAttributes attributes;
    bool match;
  };
  const Case cases[] = {
      {"*****", file, true},
      {"***+*", file, false},  // "files which have set Read-Only bits"
      {"***+*", read_only_file, true},
      {"+**+*", read_only_file, true},
      {"+**+*", only_read_only, false},
      {"*++**", hidden_directory, true},  // "all hidden subdirectories"
      {"*++**", file, false},
      {"---+-", only_read_only, true},  // "only the Read-Only bit set"
      {"---+-", read_only_file, false},
      {"-****", hidden_directory, true},
      {"****+", file, false},  // nothing here is a system file
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AttributeMask::Parse(c.mask)->Matches(c.attributes), c.match) << c.mask;
  }
}

TEST(AttributeMaskTest, OnlyTheReadOnlyAttributeCanBeChanged) {
  EXPECT_FALSE(AttributeMask::Parse("***+*")->ChangesMoreThanReadOnly());
  EXPECT_FALSE(AttributeMask::Parse("***-*")->ChangesMoreThanReadOnly());
  EXPECT_FALSE(AttributeMask::Parse("*****")->ChangesMoreThanReadOnly());
  for (const char* mask : {"-****", "*+***", "**+**", "****-", "-----"}) {
    EXPECT_TRUE(AttributeMask::Parse(mask)->ChangesMoreThanReadOnly()) << mask;
  }
}

TEST(AttributeMaskTest, SettingReadOnlyTakesWritePermissionAndClearingGivesItToTheOwner) {
  testing_support::ScratchDir scratch;
  const fs::path file = scratch.Write("file", "x");
  fs::permissions(file, fs::perms(0664));
  EXPECT_EQ(AttributeMask::Parse("***+*")->ApplyReadOnly(file), 0);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0444));
  EXPECT_EQ(AttributeMask::Parse("***-*")->ApplyReadOnly(file), 0);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
  EXPECT_EQ(AttributeMask::Parse("*****")->ApplyReadOnly(file), 0);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
  EXPECT_EQ(AttributeMask::Parse("***+*")->ApplyReadOnly(scratch.path() / "missing"), 2);
}

}  // namespace
}  // namespace host
