#include "launcher/invocation.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

TEST(BuildArgumentStringTest, JoinsWithBlanksByIndex) {
  struct Case {
    Arguments args;
    bool library_mode;
    std::string joined;
  };
  const Case cases[] = {
      {{"/p"}, false, ""},
      {{"/p", "x", "y"}, false, "x y"},
      {{"/p", ""}, false, ""},
      {{"/p", "", ""}, false, " "},
      {{"/p", "a b", "\tc"}, false, "a b \tc"},
      {{"/p", "name"}, true, ""},
      {{"/p", "name", "x", "y"}, true, " x y"},
      {{"/p", "name", ""}, true, " "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildArgumentString(c.args, c.library_mode), c.joined)
        << c.args.size() << (c.library_mode ? " library" : " single");
  }
}

TEST(BuildArgumentStringTest, LongStringsAreNotCut) {
  const std::string long_argument(300, 'a');
  EXPECT_EQ(BuildArgumentString({"/p", long_argument, "b"}, false), long_argument + " b");
}

TEST(ExitStatusTest, ReturnCodes) {
  const std::pair<short, int> cases[] = {
      {0, 0},      {3, 3},     {255, 255}, {-1, 255},    {-2, 254},     {256, 255},
      {-256, 255}, {512, 255}, {257, 1},   {32767, 255}, {-32768, 255},
  };
  for (auto [return_code, status] : cases) {
    EXPECT_EQ(ExitStatusForReturnCode(return_code), status) << return_code;
  }
}

TEST(ExitStatusTest, UntrappedErrorsAreNeverSuccess) {
  const std::pair<long, int> cases[] = {{41, 215}, {43, 213}, {4, 252}, {64, 192}, {256, 255}};
  for (auto [error, status] : cases) EXPECT_EQ(ExitStatusForRexxError(error), status) << error;
}

}  // namespace
}  // namespace launcher
