#include "host/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/os2_error.h"
#include "tests/support/run_process.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A small tree in a scratch directory, made the current directory so that the
// names of the cases read as a REXX program would write them:
//   file  read-only  dir/  full/inner  dirlink -> dir  dangling -> nowhere
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    fs::current_path(root_);
    scratch_.Write("file", "x");
    scratch_.Write("read-only", "x");
    fs::permissions("read-only", fs::perms(0444));
    scratch_.Write("full/inner", "x");
    fs::create_directory("dir");
    fs::create_directory_symlink("dir", "dirlink");
    fs::create_symlink("nowhere", "dangling");
  }
  void TearDown() override { fs::current_path(saved_); }
  static bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
  }

  testing_support::ScratchDir scratch_;
  const fs::path root_ = scratch_.path();
  fs::path saved_;
};

struct Case {
  std::string name;
  int code;
};

const std::string kTooLong(256, 'n');  // one more than a name may have

TEST_F(FileSystemTest, MakeDirectory) {
  const Case cases[] = {
      {"new", kNoError},
      {"new", kAccessDenied},  // there already
      {"with blank", kNoError},
      {"trailing/", kNoError},
      {"file", kAccessDenied},
      {"dangling", kAccessDenied},
      {"missing/new", kPathNotFound},
      {"file/new", kPathNotFound},
      {"", kInvalidParameter},
      {"nul\0inside"s, kInvalidParameter},
      {kTooLong, kFilenameExceedsRange},
      {root_.string() + "/absolute", kNoError},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeDirectory(c.name), c.code) << c.name;
  for (const char* made : {"new", "with blank", "trailing", "absolute"}) {
    EXPECT_TRUE(fs::is_directory(made)) << made;
  }
  EXPECT_FALSE(Exists("nul"));
}

TEST_F(FileSystemTest, RemoveDirectory) {
  const Case cases[] = {
      {"dirlink", kPathNotFound},  // a link, not a directory
      {"dir/", kNoError},
      {"dir", kFileNotFound},
      {"missing/dir", kPathNotFound},
      {"full", kAccessDenied},
      {"file", kPathNotFound},
      {".", kCurrentDirectory},
      {root_.string(), kCurrentDirectory},
      {"", kInvalidParameter},
      {kTooLong, kFilenameExceedsRange},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoveDirectory(c.name), c.code) << c.name;
  EXPECT_FALSE(Exists("dir"));
  EXPECT_TRUE(Exists("dirlink"));
  EXPECT_TRUE(Exists("full/inner"));
  EXPECT_TRUE(Exists("file"));
  EXPECT_TRUE(fs::is_directory(root_));
}

TEST_F(FileSystemTest, DeleteFile) {
  const Case cases[] = {
      {"file", kNoError},
      {"file", kFileNotFound},
      {"missing/file", kPathNotFound},
      {"read-only", kAccessDenied},
      {"dir", kAccessDenied},
      {"dirlink", kNoError},  // the link, not the directory
      {"dangling", kNoError},
      {"full/inner/x", kPathNotFound},
      {"", kInvalidParameter},
      {"nul\0inside"s, kInvalidParameter},
      {kTooLong, kFilenameExceedsRange},
  };
  for (const Case& c : cases) EXPECT_EQ(DeleteFile(c.name), c.code) << c.name;
  EXPECT_FALSE(Exists("file"));
  EXPECT_FALSE(Exists("dirlink"));
  EXPECT_FALSE(Exists("dangling"));
  EXPECT_TRUE(Exists("read-only"));
  EXPECT_TRUE(fs::is_directory("dir"));
}

struct Answer {
  std::string name;
  std::string answer;
};

TEST_F(FileSystemTest, EntryTypeTellsALinkToADirectoryFromADirectory) {
  fs::create_symlink("file", "filelink");
  fs::create_symlink("loop", "loop");
  const Answer cases[] = {
      {"file", "FILE"},          {"dir", "DIRECTORY"},
      {"dir/", "DIRECTORY"},     {"dirlink", "LINK DIRECTORY"},
      {"filelink", "LINK FILE"}, {"dangling", "LINK NONE"},
      {"loop", "LINK NONE"},     {"/dev/null", "OTHER"},
      {"missing", "2"},          {"missing/file", "3"},
      {"file/inner", "3"},       {"", "87"},
      {kTooLong, "206"},
  };
  for (const Answer& c : cases) EXPECT_EQ(EntryType(c.name), c.answer) << c.name;
}

TEST_F(FileSystemTest, RenameNewNeverReplaces) {
  fs::create_directory("empty");
  const struct {
    std::string from;
    std::string to;
    int code;
  } cases[] = {
      {"full", "empty", kAccessDenied},  // rename() would replace an empty directory
      {"file", "read-only", kAccessDenied},
      {"file", "dangling", kAccessDenied},
      {"missing", "new", kFileNotFound},
      {"no/file", "new", kPathNotFound},
      {"dir", "missing/dir", kPathNotFound},
      {"", "new", kInvalidParameter},
      {"file", "", kInvalidParameter},
      {"full", "moved full", kNoError},
      {"dirlink", "moved link", kNoError},  // the link, not the directory
      {"file", "full", kNoError},           // free again
  };
  for (const auto& c : cases)
    EXPECT_EQ(RenameNew(c.from, c.to), c.code) << c.from << " -> " << c.to;
  EXPECT_TRUE(fs::is_empty("empty"));
  EXPECT_EQ(scratch_.Read("read-only"), "x");
  EXPECT_EQ(scratch_.Read("moved full/inner"), "x");
  EXPECT_EQ(scratch_.Read("full"), "x");
  EXPECT_TRUE(fs::is_symlink("moved link"));
  EXPECT_TRUE(fs::is_symlink("dangling"));
  EXPECT_TRUE(fs::is_directory("dir"));
}

TEST_F(FileSystemTest, LockStateOfAFileNobodyLocks) {
  const Answer cases[] = {
      {"file", "FREE"}, {"dir", "FREE"}, {"missing", "2"}, {"missing/file", "3"}, {"", "87"},
  };
  for (const Answer& c : cases) EXPECT_EQ(LockState(c.name), c.answer) << c.name;
}

// A lock taken is held: a second taking is refused and the probe sees it.
// Only a plain file, made when it is not there, takes one; never a link.
TEST_F(FileSystemTest, HoldLockMarksAFileInUseUntilTheProcessEnds) {
  const Answer cases[] = {
      {"lock", "0"},    {"lock", "LOCKED"}, {"file", "0"},         {"dir", "5"},
      {"dirlink", "5"}, {"dangling", "5"},  {"missing/file", "3"}, {"", "87"},
  };
  for (const Answer& c : cases) EXPECT_EQ(HoldLock(c.name), c.answer) << c.name;
  EXPECT_EQ(LockState("lock"), "LOCKED");
  EXPECT_EQ(LockState("file"), "LOCKED");
  EXPECT_EQ(scratch_.Read("file"), "x");  // taken as it is
  EXPECT_FALSE(Exists("nowhere"));
}

}  // namespace
}  // namespace host
