#include "platform/error_text.h"

#include <cerrno>
#include <cstring>

namespace platform {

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
