#include "platform/file_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/run_process.h"

namespace platform {
namespace {

class FileBytesTest : public ::testing::Test {
 protected:
  const std::filesystem::path& dir() const { return scratch_.path(); }

 private:
  testing_support::ScratchDir scratch_;
};

TEST_F(FileBytesTest, WritesTheWholeFileWithItsRunBit) {
  std::string error;
  const auto out = dir() / "out";
  ASSERT_TRUE(ReplaceFileAtomically(out, "first", /*executable=*/true, &error)) << error;
  ASSERT_TRUE(ReplaceFileAtomically(out, std::string("second\0", 7), /*executable=*/true, &error))
      << error;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(out, &bytes, &error)) << error;
  EXPECT_EQ(bytes, std::string("second\0", 7));
  struct stat info;
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  // Nothing but the result is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), {}), 1);
}

TEST_F(FileBytesTest, AFailedWriteLeavesTheOldFileAndNoLeftovers) {
  std::string error;
  // A folder where the file should be: the rename fails after the data is written.
  std::filesystem::create_directory(dir() / "taken");
  std::filesystem::create_directory(dir() / "taken" / "inner");
  EXPECT_FALSE(ReplaceFileAtomically(dir() / "taken", "data", /*executable=*/true, &error));
  EXPECT_NE(error.find("taken"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir() / "taken" / "inner"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), {}), 1);
  EXPECT_FALSE(
      ReplaceFileAtomically(dir() / "missing" / "out", "data", /*executable=*/false, &error));
}

TEST_F(FileBytesTest, ReadWholeFileReportsWhatFailed) {
  std::string bytes, error;
  EXPECT_FALSE(ReadWholeFile(dir() / "none", &bytes, &error));
  EXPECT_NE(error.find("none"), std::string::npos) << error;
  EXPECT_FALSE(ReadWholeFile(dir(), &bytes, &error));
  EXPECT_NE(error.find("directory"), std::string::npos) << error;
}

TEST_F(FileBytesTest, ReadOnlyFileReadsPiecesAndRefusesWhatIsNotThere) {
  std::string error;
  const auto path = dir() / "bytes";
  ASSERT_TRUE(ReplaceFileAtomically(path, "0123456789", /*executable=*/false, &error)) << error;
  const ReadOnlyFile file(path);
  ASSERT_TRUE(file.open());
  EXPECT_EQ(file.size(), 10u);
  char piece[4] = {};
  ASSERT_TRUE(file.ReadAt(6, 4, piece));
  EXPECT_EQ(std::string(piece, 4), "6789");
  EXPECT_FALSE(file.ReadAt(7, 4, piece));
  EXPECT_FALSE(file.ReadAt(11, 0, piece));
  EXPECT_FALSE(ReadOnlyFile(dir() / "none").open());
  EXPECT_FALSE(ReadOnlyFile(dir()).open());
}

}  // namespace
}  // namespace platform
