#include "platform/text.h"

#include <cerrno>
#include <cstring>
#include <limits>

namespace platform {

std::optional<std::uint64_t> ParseDecimal(std::string_view digits, std::uint64_t min,
                                          std::uint64_t max) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::string ErrorText(int error) {
  // strerror_r's GNU form may return a static string instead of filling the buffer.
  char buffer[256];
  const char* text = strerror_r(error, buffer, sizeof buffer);
  if (text == nullptr || *text == '\0') return "error " + std::to_string(error);
  return text;
}

std::string LastErrorText() { return ErrorText(errno); }

std::string ErrorText(std::error_code error) {
  return error.category() == std::generic_category() || error.category() == std::system_category()
             ? ErrorText(error.value())
             : error.message();
}

}  // namespace platform
