#include "platform/text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ParseDecimalTest, DigitsWithinBoundsOnly) {
  struct Case {
    const char* text;
    std::uint64_t min, max;
    std::optional<std::uint64_t> value;
  };
  const Case cases[] = {
      {"0", 0, 9, 0},
      {"007", 0, 9, 7},
      {"65535", 0, 65535, 65535},
      {"65536", 0, 65535, std::nullopt},
      {"0", 1, 9999, std::nullopt},
      {"18446744073709551615", 0, UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", 0, UINT64_MAX, std::nullopt},
      {"", 0, 9, std::nullopt},
      {"+1", 0, 9, std::nullopt},
      {"-1", 0, 9, std::nullopt},
      {" 1", 0, 9, std::nullopt},
      {"1 ", 0, 9, std::nullopt},
      {"1e2", 0, 999, std::nullopt},
      {"\xd9\xa1", 0, 9, std::nullopt},  // ARABIC-INDIC DIGIT ONE is no ASCII digit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDecimal(c.text, c.min, c.max), c.value) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace platform
