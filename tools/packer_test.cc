/*
 * Checks the fixed-width name directory byte by byte, and that packing onto a packed file keeps
 * the executable but none of the earlier resources.
 */
#include "tools/packer.h"

#include <gtest/gtest.h>

#include "container/container.h"
#include "container/program_directory.h"

namespace tools {
namespace {

TEST(EncodeDirectoryTest, TwentySixBytesPerName) {
  std::string directory = container::EncodeDirectory({"ab", "", std::string(25, 'z')});
  // Three names of 26 bytes each; the 25-letter one leaves room for a single zero.
  ASSERT_EQ(directory.size(), 78u);
  EXPECT_EQ(directory.substr(0, 26), std::string("ab") + std::string(24, '\0'));
  EXPECT_EQ(directory.substr(26, 26), std::string(26, '\0'));
  EXPECT_EQ(directory.substr(52), std::string(25, 'z') + std::string(1, '\0'));
  EXPECT_EQ(container::DirectoryNames(directory),
            (std::vector<std::string>{"ab", "", std::string(25, 'z')}));
}

TEST(BuildContainerFileTest, RepackingAContainerReplacesItsPayload) {
  // Split in two because the E of ELF is a hex digit and would be read as part of the \x7f escape.
  const std::string executable =
      "\x7f"
      "ELF launcher";
  std::string first = BuildContainerFile(executable, {{1, "old image"}, {999, "dir"}});
  std::string second = BuildContainerFile(first, {{1, "new"}});
  EXPECT_EQ(second.substr(0, executable.size()), executable);
  container::Container container = container::Container::FromBytes(second);
  EXPECT_EQ(container.payload_start(), executable.size());
  EXPECT_EQ(container.Load(1), "new");
  EXPECT_EQ(container.Load(999), std::nullopt);
}

}  // namespace
}  // namespace tools
