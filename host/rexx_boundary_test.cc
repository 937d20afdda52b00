#include "host/rexx_boundary.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace host {
namespace {

TEST(ArgumentsTest, OmittedPositionsAreNotPresent) {
  RXSTRING values[3];
  char first[] = "a b";
  values[0] = {3, first};
  values[1] = {0, nullptr};  // CURSOR(, 5)
  char empty[] = "";
  values[2] = {0, empty};  // an empty string is present
  const Arguments args(3, values);
  EXPECT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "a b");
  EXPECT_FALSE(args.present(1));
  EXPECT_TRUE(args.present(2));
  EXPECT_EQ(args[2], "");
  EXPECT_FALSE(args.present(3));
  EXPECT_EQ(args[7], "");
}

std::optional<std::string> Echo(const Arguments& args) { return std::string(args[0]); }
std::optional<std::string> Refuse(const Arguments&) { return std::nullopt; }
std::optional<std::string> Throw(const Arguments&) { throw std::runtime_error("boom"); }

TEST(CallBodyTest, ResultsOfAnySizeAndFailuresAsError40) {
  char buffer[256];
  for (size_t size : {0, 1, 256, 257, 100000}) {
    std::string value(size, 'r');
    RXSTRING arg{static_cast<ULONG>(value.size()), value.data()};
    RXSTRING result{sizeof buffer, buffer};
    ASSERT_EQ(CallBody(Echo, 1, &arg, &result), 0u) << size;
    EXPECT_EQ(std::string(result.strptr, result.strlength), value) << size;
    if (result.strptr != buffer) {
      EXPECT_GT(size, sizeof buffer);
      RexxFreeMemory(result.strptr);
    }
  }
  RXSTRING result{sizeof buffer, buffer};
  EXPECT_EQ(CallBody(Refuse, 0, nullptr, &result), kIncorrectCall);
  EXPECT_EQ(CallBody(Throw, 0, nullptr, &result), kIncorrectCall);
}

TEST(ParseWholeNumberTest, WholeNumbersOnly) {
  const std::pair<const char*, std::optional<long>> cases[] = {
      {"5", 5},
      {" 12 ", 12},
      {"+3", 3},
      {"-2", -2},
      {"0", 0},
      {"ROW", std::nullopt},
      {"", std::nullopt},
      {"1.5", std::nullopt},
      {"3 4", std::nullopt},
      {"+-1", std::nullopt},
      {"12345678901", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseWholeNumber(text), value) << text;
}

}  // namespace
}  // namespace host
