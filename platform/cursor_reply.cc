#include "platform/cursor_reply.h"

namespace platform {
namespace {

// Longer numbers than this are no screen position.
constexpr size_t kMaxDigits = 5;

CursorReply Only(CursorReply::Status status) {
  CursorReply reply;
  reply.status = status;
  return reply;
}

}  // namespace

CursorReply ParseCursorReply(std::string_view bytes) {
  using Status = CursorReply::Status;
  CursorReply reply;
  const char kIntro[] = "\x1b[";
  for (size_t i = 0; i < 2; ++i) {
    if (i == bytes.size()) return Only(Status::kNeedMore);
    if (bytes[i] != kIntro[i]) return Only(Status::kNotOurs);
  }
  size_t i = 2;
  int fields[2] = {0, 0};
  for (int field = 0; field < 2; ++field) {
    size_t digits = 0;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
      if (++digits > kMaxDigits) return Only(Status::kNotOurs);
      fields[field] = fields[field] * 10 + (bytes[i] - '0');
      ++i;
    }
    if (i == bytes.size()) return Only(Status::kNeedMore);
    const char end = field == 0 ? ';' : 'R';
    if (digits == 0 || bytes[i] != end) return Only(Status::kNotOurs);
    ++i;
  }
  if (fields[0] == 0 || fields[1] == 0) return Only(Status::kNotOurs);
  reply.status = Status::kParsed;
  reply.position = CursorPosition{fields[0], fields[1]};
  reply.length = i;
  return reply;
}

}  // namespace platform
