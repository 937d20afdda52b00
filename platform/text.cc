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

void AppendUtf8(char32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace platform
