#include "host/date_conversion.h"

#include <gtest/gtest.h>

namespace host {
namespace {

constexpr int kYear = 2026;  // a fixed "now" for the century window: 1976 .. 2075

TEST(DateConvTest, UsaDatesToWeekdayAndNormal) {
  struct Case {
    const char* date;
    const char* weekday;
    const char* normal;
  };
  const Case cases[] = {
      {"1/05/04", "Monday", "5 Jan 2004"},
      {"01/05/04", "Monday", "5 Jan 2004"},
      {"1/5/04", "Monday", "5 Jan 2004"},
      {"12/31/03", "Wednesday", "31 Dec 2003"},
      {"2/29/00", "Tuesday", "29 Feb 2000"},  // 2000 is a leap year
      {"2/29/24", "Thursday", "29 Feb 2024"},
      {"3/01/00", "Wednesday", "1 Mar 2000"},
      {"9/09/99", "Thursday", "9 Sep 1999"},
      {"1/01/76", "Thursday", "1 Jan 1976"},    // lowest year of the window
      {"12/31/75", "Tuesday", "31 Dec 2075"},   // highest year of the window
      {"7/04/1776", "Thursday", "4 Jul 1776"},  // four digits are taken as they stand
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateConv(c.date, 'U', 'W', kYear), c.weekday) << c.date;
    EXPECT_EQ(DateConv(c.date, 'u', 'n', kYear), c.normal) << c.date;
  }
}

TEST(DateConvTest, CenturyWindowFollowsTheCurrentYear) {
  struct Case {
    int yy, now, year;
  };
  const Case cases[] = {
      {76, 2026, 1976}, {75, 2026, 2075}, {0, 2026, 2000},  {99, 2026, 1999},
      {50, 2000, 1950}, {49, 2000, 2049}, {0, 2100, 2100},  {49, 2100, 2149},
      {50, 2100, 2050}, {40, 2090, 2040}, {39, 2090, 2139},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowYear(c.yy, c.now), c.year) << c.yy << " in " << c.now;
  }
}

TEST(DateConvTest, RejectsDatesThatDoNotExistOrDoNotParse) {
  const char* bad[] = {"13/01/04",   "0/10/04",  "2/30/24",  "2/29/03",   "2/29/00x", "4/31/04",
                       "1/0/04",     "1/05/4",   "1/05/004", "1-05-04",   "/05/04",   "1/05/",
                       "",           " 1/05/04", "1/05/04/", "111/05/04", "a/b/cc",   "1//04",
                       "1/05/20040", "1/05/04 ", "+1/05/04"};
  for (const char* date : bad) {
    EXPECT_EQ(DateConv(date, 'U', 'W', kYear), std::nullopt) << date;
    EXPECT_EQ(DateConv(date, 'U', 'N', kYear), std::nullopt) << date;
  }
}

TEST(DateConvTest, OtherForms) {
  struct Case {
    const char* date;
    char in, out;
    const char* result;
  };
  const Case cases[] = {
      {"20040105", 'S', 'U', "01/05/04"},   {"5 Jan 2004", 'N', 'S', "20040105"},
      {"5 jan 2004", 'N', 'E', "05/01/04"}, {"05/01/04", 'E', 'O', "04/01/05"},
      {"04/01/05", 'O', 'M', "January"},    {"1/05/04", 'U', 'D', "5"},
      {"12/31/24", 'U', 'D', "366"},        {"1/01/01", 'U', 'B', "730485"},
      {"0", 'B', 'S', "00010101"},          {"730485", 'B', 'W', "Monday"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateConv(c.date, c.in, c.out, kYear), c.result) << c.date << " " << c.in << c.out;
  }
  EXPECT_EQ(DateConv("1/05/04", 'W', 'N', kYear), std::nullopt);  // W is no input form
  EXPECT_EQ(DateConv("1/05/04", 'U', 'Q', kYear), std::nullopt);
  EXPECT_EQ(DateConv("5 Jax 2004", 'N', 'S', kYear), std::nullopt);
}

}  // namespace
}  // namespace host
