// Letter case as REXX names and option letters know it: A to Z only, so that
// a byte of another character set never changes and the locale plays no part.
#ifndef PLATFORM_ASCII_H_
#define PLATFORM_ASCII_H_

namespace platform {

constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace platform

#endif  // PLATFORM_ASCII_H_
