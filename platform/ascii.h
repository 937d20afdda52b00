// Letter case as REXX names, option letters and program names know it: A to
// Z only, so that a byte of another character set never changes and the
// locale plays no part.
#ifndef PLATFORM_ASCII_H_
#define PLATFORM_ASCII_H_

#include <cstddef>
#include <string_view>

namespace platform {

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

}  // namespace platform

#endif  // PLATFORM_ASCII_H_
