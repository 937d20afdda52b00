#include "tools/packer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "launcher/container.h"
#include "tests/support/run_process.h"

namespace tools {
namespace {

TEST(BuildDirectoryTest, TwentySixBytesPerName) {
  std::string directory = BuildDirectory({"ab", "", std::string(25, 'z')});
  ASSERT_EQ(directory.size(), 78u);
  EXPECT_EQ(directory.substr(0, 26), std::string("ab") + std::string(24, '\0'));
  EXPECT_EQ(directory.substr(26, 26), std::string(26, '\0'));
  EXPECT_EQ(directory.substr(52), std::string(25, 'z') + std::string(1, '\0'));
  EXPECT_EQ(launcher::DirectoryNames(directory),
            (std::vector<std::string>{"ab", "", std::string(25, 'z')}));
}

TEST(BuildContainerFileTest, RepackingAContainerReplacesItsPayload) {
  const std::string executable =
      "\x7f"
      "ELF launcher";
  std::string first = BuildContainerFile(executable, {{1, "old image"}, {999, "dir"}});
  std::string second = BuildContainerFile(first, {{1, "new"}});
  EXPECT_EQ(second.substr(0, executable.size()), executable);
  launcher::Container container = launcher::Container::FromBytes(second);
  EXPECT_EQ(container.payload_start(), executable.size());
  EXPECT_EQ(container.Load(1), "new");
  EXPECT_EQ(container.Load(999), std::nullopt);
}

class WriteTest : public ::testing::Test {
 protected:
  const std::filesystem::path& dir() const { return scratch_.path(); }

 private:
  testing_support::ScratchDir scratch_;
};

TEST_F(WriteTest, WritesTheWholeFileWithItsRunBit) {
  std::string error;
  const auto out = dir() / "out";
  ASSERT_TRUE(WriteExecutableAtomically(out, "first", &error)) << error;
  ASSERT_TRUE(WriteExecutableAtomically(out, std::string("second\0", 7), &error)) << error;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(out, &bytes, &error)) << error;
  EXPECT_EQ(bytes, std::string("second\0", 7));
  struct stat info;
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  // Nothing but the result is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), {}), 1);
}

TEST_F(WriteTest, AFailedWriteLeavesTheOldFileAndNoLeftovers) {
  std::string error;
  // A folder where the file should be: the rename fails after the data is written.
  std::filesystem::create_directory(dir() / "taken");
  std::filesystem::create_directory(dir() / "taken" / "inner");
  EXPECT_FALSE(WriteExecutableAtomically(dir() / "taken", "data", &error));
  EXPECT_NE(error.find("taken"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir() / "taken" / "inner"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), {}), 1);
  EXPECT_FALSE(WriteExecutableAtomically(dir() / "missing" / "out", "data", &error));
}

TEST_F(WriteTest, ReadWholeFileReportsWhatFailed) {
  std::string bytes, error;
  EXPECT_FALSE(ReadWholeFile(dir() / "none", &bytes, &error));
  EXPECT_NE(error.find("none"), std::string::npos) << error;
  EXPECT_FALSE(ReadWholeFile(dir(), &bytes, &error));
  EXPECT_NE(error.find("directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace tools
