#include "host/date_conversion.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>

#include "platform/text.h"

namespace host {
namespace {

using std::chrono::day;
using std::chrono::days;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::weekday;
using std::chrono::year;
using std::chrono::year_month_day;

constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Day 0 of the base-day count: 1 January 0001.
constexpr sys_days kBaseEpoch = sys_days{year{1} / 1 / 1};

// A field of `min_digits` to `max_digits` digits (at most 9). By hand, as
// Split below: a program converts a date for every message it writes.
std::optional<int> ParseDigits(std::string_view text, size_t min_digits, size_t max_digits) {
  if (text.size() < min_digits || text.size() > max_digits || text.size() > 9) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The fields of `text` between `separator`s: at most kMaxFields, and
// nothing (count 0) when there are more.
constexpr size_t kMaxFields = 3;
struct Fields {
  std::array<std::string_view, kMaxFields> parts;
  size_t count = 0;
};

Fields Split(std::string_view text, char separator) {
  Fields fields;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != separator) continue;
    if (fields.count == kMaxFields) return Fields{};
    fields.parts[fields.count++] = text.substr(start, i - start);
    start = i + 1;
  }
  return fields;
}

std::optional<year_month_day> MakeDate(int y, int m, int d) {
  year_month_day date{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  if (y < 1 || y > 9999 || !date.ok()) return std::nullopt;
  return date;
}

// "a/b/c" with one- or two-digit day and month fields and a year of two
// digits (through the century window) or four; `order` names the fields in
// the order written: 'm', 'd' and 'y'. In one pass over the text, each
// field's number and count of digits taken as they come: a program converts
// the date of every message it writes, twice.
std::optional<year_month_day> ParseSlashed(std::string_view text, std::string_view order,
                                           int current_year) {
  constexpr size_t kMostDigits = 4;
  std::array<int, kMaxFields> values{};
  std::array<size_t, kMaxFields> digits{};
  size_t field = 0;
  for (const char c : text) {
    if (c == '/') {
      if (++field == kMaxFields) return std::nullopt;
      continue;
    }
    if (c < '0' || c > '9' || ++digits[field] > kMostDigits) return std::nullopt;
    values[field] = values[field] * 10 + (c - '0');
  }
  if (field != kMaxFields - 1) return std::nullopt;
  int y = 0, m = 0, d = 0;
  for (size_t i = 0; i < kMaxFields; ++i) {
    if (order[i] == 'y') {
      if (digits[i] == 2) {
        y = WindowYear(values[i], current_year);
      } else if (digits[i] == 4) {
        y = values[i];
      } else {
        return std::nullopt;
      }
    } else {
      if (digits[i] < 1 || digits[i] > 2) return std::nullopt;
      (order[i] == 'm' ? m : d) = values[i];
    }
  }
  return MakeDate(y, m, d);
}

std::optional<year_month_day> ParseNormal(std::string_view text) {
  const Fields fields = Split(text, ' ');
  if (fields.count != 3 || fields.parts[1].size() != 3) return std::nullopt;
  const auto& parts = fields.parts;
  auto d = ParseDigits(parts[0], 1, 2);
  auto y = ParseDigits(parts[2], 4, 4);
  if (!d || !y) return std::nullopt;
  for (size_t i = 0; i < kMonthNames.size(); ++i) {
    if (platform::AsciiEqualFolded(parts[1], kMonthNames[i].substr(0, 3))) {
      return MakeDate(*y, static_cast<int>(i) + 1, *d);
    }
  }
  return std::nullopt;
}

std::optional<year_month_day> ParseBase(std::string_view text) {
  auto count = ParseDigits(text, 1, 7);
  if (!count) return std::nullopt;
  year_month_day date{kBaseEpoch + days{*count}};
  if (!date.ok() || date.year() > year{9999}) return std::nullopt;
  return date;
}

std::optional<year_month_day> ParseDate(std::string_view text, char format, int current_year) {
  switch (format) {
    case 'U':
      return ParseSlashed(text, "mdy", current_year);
    case 'E':
      return ParseSlashed(text, "dmy", current_year);
    case 'O':
      return ParseSlashed(text, "ymd", current_year);
    case 'S': {
      if (text.size() != 8) return std::nullopt;
      auto y = ParseDigits(text.substr(0, 4), 4, 4);
      auto m = ParseDigits(text.substr(4, 2), 2, 2);
      auto d = ParseDigits(text.substr(6, 2), 2, 2);
      if (!y || !m || !d) return std::nullopt;
      return MakeDate(*y, *m, *d);
    }
    case 'N':
      return ParseNormal(text);
    case 'B':
      return ParseBase(text);
    default:
      return std::nullopt;
  }
}

void AppendTwoDigits(std::string* out, unsigned value) {
  *out += static_cast<char>('0' + value / 10 % 10);
  *out += static_cast<char>('0' + value % 10);
}

// The forms made of numbers, built in one string: with the two conversions
// of every message, temporaries cost more than the arithmetic.
std::string Digits(std::initializer_list<unsigned> pairs, char separator) {
  std::string out;
  out.reserve(pairs.size() * 3);
  for (const unsigned pair : pairs) {
    if (separator != '\0' && !out.empty()) out += separator;
    AppendTwoDigits(&out, pair);
  }
  return out;
}

std::optional<std::string> FormatDate(const year_month_day& date, char format) {
  const int y = static_cast<int>(date.year());
  const unsigned m = static_cast<unsigned>(date.month());
  const unsigned d = static_cast<unsigned>(date.day());
  const auto yy = static_cast<unsigned>(y % 100);
  const auto century = static_cast<unsigned>(y / 100);
  switch (format) {
    case 'U':
      return Digits({m, d, yy}, '/');
    case 'E':
      return Digits({d, m, yy}, '/');
    case 'O':
      return Digits({yy, m, d}, '/');
    case 'S':
      return Digits({century, yy, m, d}, '\0');
    case 'N': {
      // Made in place and taken as one string: appending piece by piece
      // cost as much as the parsing.
      char out[11];
      std::size_t n = 0;
      if (d >= 10) out[n++] = static_cast<char>('0' + d / 10);
      out[n++] = static_cast<char>('0' + d % 10);
      out[n++] = ' ';
      for (const char c : kMonthNames[m - 1].substr(0, 3)) out[n++] = c;
      out[n++] = ' ';
      for (const unsigned pair : {century, yy}) {
        out[n++] = static_cast<char>('0' + pair / 10 % 10);
        out[n++] = static_cast<char>('0' + pair % 10);
      }
      return std::string(out, n);
    }
    case 'B':
      return std::to_string((sys_days{date} - kBaseEpoch).count());
    case 'W':
      return std::string(kWeekdayNames[weekday{sys_days{date}}.c_encoding()]);
    case 'M':
      return std::string(kMonthNames[m - 1]);
    case 'D': {
      const sys_days first{date.year() / 1 / 1};
      return std::to_string((sys_days{date} - first).count() + 1);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

// The century rule of the REXX DATE conversion, as ANSI X3.274-1996 (the
// X3J18 draft, DATE, section 9.8.1) gives it:
//     Year = YY; do while Year < YearNow-50; Year = Year + 100; end
// so a two-digit year lands in [YearNow - 50, YearNow + 49]. Regina's own
// DATE() uses a different window, so it is not used here.
int WindowYear(int two_digit_year, int current_year) {
  // The loop's result in one step: the fewest centuries that reach the window.
  const int lowest = current_year - 50;
  if (two_digit_year >= lowest) return two_digit_year;
  return two_digit_year + (lowest - two_digit_year + 99) / 100 * 100;
}

std::optional<std::string> DateConv(std::string_view date, char in_format, char out_format,
                                    int current_year) {
  auto parsed = ParseDate(date, platform::AsciiUpper(in_format), current_year);
  if (!parsed) return std::nullopt;
  return FormatDate(*parsed, platform::AsciiUpper(out_format));
}

}  // namespace host
