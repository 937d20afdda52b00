// Text as the files of this folder and the floors above it read and write it:
// letter case of names and option letters, decimal numbers a person typed, and
// the words for a system error.
#ifndef PLATFORM_TEXT_H_
#define PLATFORM_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// Letter case as REXX names, option letters and program names know it: A to
// Z only, so that a byte of another character set never changes and the
// locale plays no part.

constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal when both have the same length and every pair of bytes is equal once
// A to Z are folded; no other byte is folded, whatever the code page.
constexpr bool AsciiEqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Reading a decimal number that a person or a program typed: digits only, no
// sign, no blanks, within bounds. The callers decide what may stand around it.

// The value of `digits` when it is one or more ASCII digits (leading zeros
// allowed) whose value lies in [min, max]; nullopt otherwise, also when the
// value would not fit in 64 bits.
std::optional<std::uint64_t> ParseDecimal(std::string_view digits, std::uint64_t min,
                                          std::uint64_t max);

// A character's UTF-8 bytes (one to four), appended to `out`; `code` must be a
// Unicode scalar value (at most U+10FFFF, no surrogate).
void AppendUtf8(char32_t code, std::string* out);

// The text of a system error number, for messages such as
// "converted.msgs: cannot open: Permission denied".

// The C library's description of `error` (an errno value), in the C locale's
// words; never empty.
std::string ErrorText(int error);

// ErrorText of the current errno.
std::string LastErrorText();

// The text of a system error held as an error code ("No space left on device").
std::string ErrorText(std::error_code error);

}  // namespace platform

#endif  // PLATFORM_TEXT_H_
