// Reading a decimal number that a person or a program typed: digits only, no
// sign, no blanks, within bounds. The callers decide what may stand around it.
#ifndef PLATFORM_DECIMAL_H_
#define PLATFORM_DECIMAL_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The value of `digits` when it is one or more ASCII digits (leading zeros
// allowed) whose value lies in [min, max]; nullopt otherwise, also when the
// value would not fit in 64 bits.
std::optional<std::uint64_t> ParseDecimal(std::string_view digits, std::uint64_t min,
                                          std::uint64_t max);

}  // namespace platform

#endif  // PLATFORM_DECIMAL_H_
