// Reading the terminal's answer to a cursor-position query, CSI row ; col R.
#ifndef PLATFORM_CURSOR_REPLY_H_
#define PLATFORM_CURSOR_REPLY_H_

#include <cstddef>
#include <string_view>

#include "platform/terminal.h"

namespace platform {

struct CursorReply {
  enum class Status {
    kParsed,    // a whole reply starts the bytes; see position and length
    kNeedMore,  // the bytes are the start of a reply; read more
    kNotOurs,   // the first byte starts no reply (typed input, another answer)
  };
  Status status = Status::kNotOurs;
  CursorPosition position;
  size_t length = 0;  // bytes the reply takes, when parsed
};

// Looks at the start of `bytes` only.
CursorReply ParseCursorReply(std::string_view bytes);

}  // namespace platform

#endif  // PLATFORM_CURSOR_REPLY_H_
