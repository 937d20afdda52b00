// Letter case as REXX names, option letters and program names know it: A to
// Z only, so that a byte of another character set never changes and the
// locale plays no part.
#ifndef PLATFORM_ASCII_H_
#define PLATFORM_ASCII_H_

namespace platform {

constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace platform

#endif  // PLATFORM_ASCII_H_
