#include "host/temp_file_name.h"

#include <gtest/gtest.h>

#include "tests/support/run_process.h"

namespace host {
namespace {

TEST(TempFileNameTest, DigitsForTheFilterCharactersUntilTheNameIsFree) {
  testing_support::ScratchDir scratch;
  const std::string dir = scratch.path().string() + "/";
  struct Case {
    std::string name_template;
    char filter;
    std::uint64_t start;
    std::string name;
  };
  scratch.Write("taken.251", "");
  scratch.Write("taken.252", "");
  scratch.Write("one9", "");
  scratch.Write("plain", "");
  const Case cases[] = {
      {dir + "MYEXEC.???", '?', 251, dir + "MYEXEC.251"},
      {dir + "taken.???", '?', 251, dir + "taken.253"},
      {dir + "taken.???", '?', 1251, dir + "taken.253"},  // modulo what three digits spell
      {dir + "one#", '#', 9, dir + "one0"},               // wraps round
      {dir + "a?b?c", '?', 7, dir + "a0b7c"},
      {dir + "tree-????.tmp", '?', 42, dir + "tree-0042.tmp"},
      {dir + "new", '?', 5, dir + "new"},
      {dir + "plain", '?', 5, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TempFileName(c.name_template, c.filter, c.start), c.name) << c.name_template;
  }
  for (int i = 0; i < 10; ++i) scratch.Write("full" + std::to_string(i), "");
  EXPECT_EQ(TempFileName(dir + "full?", '?', 3), "");
}

}  // namespace
}  // namespace host
