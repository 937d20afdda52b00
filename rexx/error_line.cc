/*
 * Splits one line of an interpreter's error report into views, working from left to right: the
 * code, then either the message or a quoted file name with an optional line number. The views
 * point into the caller's text, which must outlive the result.
 */
#include "rexx/error_line.h"

#include <algorithm>

#include "platform/text.h"

namespace rexx {
namespace {

// The decimal number (at most nine digits) that starts `text`.
std::optional<long> LeadingNumber(std::string_view text) {
  // An all-digit text gives npos, which the minimum turns into nine; "2: Bad" gives 1.
  const size_t end = std::min(text.find_first_not_of("0123456789"), size_t{9});
  const auto value = platform::ParseDecimal(text.substr(0, end), 0, 999999999);
  if (!value) return std::nullopt;
  return static_cast<long>(*value);
}

}  // namespace

std::optional<ErrorLine> ParseErrorLine(std::string_view line) {
  constexpr std::string_view kHead = "Error ";
  constexpr std::string_view kRunning = " running \"";
  constexpr std::string_view kWithLine = "\", line ";
  constexpr std::string_view kWithoutLine = "\": ";
  if (!line.starts_with(kHead)) return std::nullopt;
  std::string_view rest = line.substr(kHead.size());
  const size_t code_end = rest.find_first_not_of("0123456789.");
  if (code_end == 0 || code_end == std::string_view::npos) return std::nullopt;
  ErrorLine parsed;
  parsed.code = rest.substr(0, code_end);
  rest.remove_prefix(code_end);
  if (rest.starts_with(": ")) {
    parsed.text = rest.substr(2);
    return parsed;
  }
  if (!rest.starts_with(kRunning)) return std::nullopt;
  rest.remove_prefix(kRunning.size());
  const size_t with_line = rest.find(kWithLine);
  const size_t without_line = rest.find(kWithoutLine);
  // npos is the largest size_t, so the minimum picks whichever ending is present, or the earlier
  // of two.
  const size_t quote = std::min(with_line, without_line);
  if (quote == std::string_view::npos) return std::nullopt;
  parsed.file = rest.substr(0, quote);
  // In 'Error 3 running "p": x' the name starts at 17 and quote is 1, giving 19.
  parsed.file_end = static_cast<size_t>(parsed.file.data() - line.data()) + quote + 1;
  size_t colon = quote + 1;
  if (with_line < without_line) {
    parsed.number = LeadingNumber(rest.substr(with_line + kWithLine.size()));
    // Searched from the closing quote, so a ": " inside the file's name is not mistaken for the
    // message's start.
    colon = rest.find(": ", with_line);
    if (colon == std::string_view::npos) return std::nullopt;
  }
  parsed.text = rest.substr(colon + 2);
  return parsed;
}

}  // namespace rexx
