// The date conversion behind REXXLIB's DATECONV (its handler is in
// package_rexxlib.cc).
#ifndef HOST_DATE_CONVERSION_H_
#define HOST_DATE_CONVERSION_H_

#include <optional>
#include <string>
#include <string_view>

namespace host {

// Converts `date`, written in the form named by `in_format`, to the form named
// by `out_format` (letters in either case). Forms:
//   U  mm/dd/yy    month/day/year; month and day with or without a leading zero,
//                  a two- or four-digit year
//   E  dd/mm/yy    the same fields, European order
//   O  yy/mm/dd    ordered
//   S  yyyymmdd    standard
//   N  d Mon yyyy  day without leading zero, English three-letter month
//   B  days since 1 January 0001
//   W  English weekday name (output only)
//   M  English month name (output only)
//   D  day of the year, 1..366 (output only)
// A two-digit year is placed in the century window that the REXX DATE
// conversion defines, from `current_year` - 50 to `current_year` + 49.
// Returns nullopt for a form letter it does not know, a date that does not
// match its form, or a day that does not exist (13/01/04, 2/30/04, 2/29/03).
std::optional<std::string> DateConv(std::string_view date, char in_format, char out_format,
                                    int current_year);

// The four-digit year of a two-digit one, within
// [current_year - 50, current_year + 49].
int WindowYear(int two_digit_year, int current_year);

}  // namespace host

#endif  // HOST_DATE_CONVERSION_H_
