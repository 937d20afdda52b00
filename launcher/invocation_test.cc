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

TEST(ExitStatusTest, ResultStrings) {
  const std::pair<std::optional<std::string_view>, int> cases[] = {
      {std::nullopt, 0},
      {"", 0},
      {"0", 0},
      {"-0", 0},
      {"3", 3},
      {"255", 255},
      {"-1", 255},
      {"-2", 254},
      {"256", 255},  // a non-zero low byte of 0 never reads as success
      {"-256", 255},
      {"257", 1},
      {"-257", 255},
      {"70000", 112},
      {"65536", 255},
      {"-65536", 255},
      {"2147483648", 255},
      {"4294967296", 255},
      {"1E+2", 100},  // whole numbers in any notation
      {"1e2", 100},
      {"1.0E+2", 100},
      {"100E-2", 1},
      {".5E1", 5},
      {" 1.50E1 ", 15},
      {"  7 ", 7},
      {"\t7\n", 7},
      {"+5", 5},
      {"5.", 5},
      {" - 5", 251},
      {"+ 1E1", 10},
      {"2.14748364E+9", 248},
      {"-2.14748364E+9", 8},
      {"1E+9", 255},
      {"1E+999", 255},
      {"1E+99999999999999999999", 255},
      {"0E+99999", 0},
      {std::string_view("99999999999999999999999999999999999999"), 255},
      {"1.9", 255},  // neither empty nor whole
      {"1E-2", 255},
      {"256E-1", 255},
      {"abc", 255},
      {"1E", 255},
      {"0x10", 255},
      {"1 0", 255},
      {"--1", 255},
      {".", 255},
      {"E2", 255},
  };
  for (const auto& [result, status] : cases) {
    EXPECT_EQ(ExitStatusForResult(result), status) << (result ? *result : "(none)");
  }
}

TEST(ExitStatusTest, UntrappedErrorsAreNeverSuccess) {
  const std::pair<long, int> cases[] = {{41, 215}, {43, 213}, {4, 252}, {64, 192}, {256, 255}};
  for (auto [error, status] : cases) EXPECT_EQ(ExitStatusForRexxError(error), status) << error;
}

}  // namespace
}  // namespace launcher
