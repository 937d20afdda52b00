// The text of a system error number, for messages such as
// "converted.msgs: cannot open: Permission denied".
#ifndef PLATFORM_ERROR_TEXT_H_
#define PLATFORM_ERROR_TEXT_H_

#include <string>
#include <system_error>

namespace platform {

// The C library's description of `error` (an errno value), in the C locale's
// words; never empty.
std::string ErrorText(int error);

// ErrorText of the current errno.
std::string LastErrorText();

// The text of a system error held as an error code ("No space left on device").
std::string ErrorText(std::error_code error);

}  // namespace platform

#endif  // PLATFORM_ERROR_TEXT_H_
