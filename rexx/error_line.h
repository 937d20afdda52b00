// A line of the interpreter's report of an error on standard error, as Regina
// writes it:
//   Error 41 running "FILE", line 2: text
//   Error 3 running "FILE": text
//   Error 41.1: text
// Read in one place for the packer, which turns it into a compiler's
// "FILE:LINE: Error N: text", and the launcher, which names a library's
// program in it.
#ifndef REXX_ERROR_LINE_H_
#define REXX_ERROR_LINE_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace rexx {

struct ErrorLine {
  std::string_view code;       // "41" or "41.1"
  std::string_view file;       // what stands between the quotes; empty when none is named
  std::size_t file_end = 0;    // the offset just after the file's closing quote; 0 when none
  std::optional<long> number;  // the line named after the file
  std::string_view text;       // the message, after ": "
};

// The parts of `line` (views into it); nullopt when it is no error line. A
// file's name ends at the first quote followed by ", line " or ": ".
std::optional<ErrorLine> ParseErrorLine(std::string_view line);

}  // namespace rexx

#endif  // REXX_ERROR_LINE_H_
