#include "container/program_directory.h"

#include <gtest/gtest.h>

#include "container/container_format.h"

namespace container {
namespace {

TEST(NamesEqualTest, FoldsOnlyAToZ) {
  struct Case {
    std::string entry, requested;
    bool equal;
  };
  const Case cases[] = {
      {"hello", "HELLO", true},
      {"Conv-2.Rx!", "cONV-2.rX!", true},  // digits and punctuation as they are
      {"", "", true},                      // an empty name matches an empty argument
      {"abc ", "abc", false},              // a trailing blank counts
      {"abc", "abcd", false},
      {"\xC4rger", "\xE4rger", false},  // an accented capital is not folded
      {"@[\\]^", "`{|}~", false},       // the neighbours of A-Z are not folded
      {"Z", "z", true},
      {"a", "A", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamesEqual(c.entry, c.requested), c.equal) << c.entry << " / " << c.requested;
  }
}

TEST(DirectoryNamesTest, EntriesOfTwentySixBytes) {
  auto entry = [](std::string name) {
    name.resize(kDirectoryEntrySize, '\0');
    return name;
  };
  EXPECT_EQ(DirectoryNames(entry("one") + entry("two")), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(DirectoryNames(entry("one") + entry("two") + "12345678"),
            (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(DirectoryNames(std::string(25, 'a')).empty());
  EXPECT_EQ(DirectoryNames(entry("") + entry("x")), (std::vector<std::string>{"", "x"}));
  EXPECT_EQ(DirectoryNames(entry(std::string("a\0junk", 6))), (std::vector<std::string>{"a"}));
  // A name without its zero ends with its entry, never in the next one.
  EXPECT_EQ(DirectoryNames(std::string(26, 'n') + entry("next")),
            (std::vector<std::string>{std::string(26, 'n'), "next"}));
}

TEST(ImagesNamedTest, EveryEntryOfTheNameInDirectoryOrder) {
  const std::vector<std::string> names = {"sum", "Hello", "SUM", "hello2", "Sum"};
  const struct {
    const char* requested;
    std::vector<uint16_t> ids;
  } cases[] = {
      {"sum", {1, 3, 5}}, {"HELLO", {2}}, {"hello2", {4}}, {"hell", {}}, {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ImagesNamed(names, c.requested), c.ids) << c.requested;
  // Ids end at 65535: an entry past it names no image.
  std::vector<std::string> many(0x10000, "x");
  many.back() = "last";
  EXPECT_TRUE(ImagesNamed(many, "last").empty());
  EXPECT_EQ(ImagesNamed(many, "x").back(), 0xFFFF);
  // And back: each id found names its entry; others name none.
  for (const uint16_t id : ImagesNamed(names, "sum"))
    EXPECT_TRUE(NamesEqual(*NameOfImage(names, id), "sum"));
  EXPECT_EQ(NameOfImage(names, 0), nullptr);
  EXPECT_EQ(NameOfImage(names, 6), nullptr);
}

}  // namespace
}  // namespace container
