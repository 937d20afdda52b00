#include "platform/cursor_reply.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Status = CursorReply::Status;

TEST(CursorReplyTest, Table) {
  struct Case {
    const char* bytes;
    Status status;
    CursorPosition position;
    size_t length;
  };
  const Case cases[] = {
      {"\x1b[1;1R", Status::kParsed, {1, 1}, 6},
      {"\x1b[24;80R", Status::kParsed, {24, 80}, 8},
      {"\x1b[5;12Rrest", Status::kParsed, {5, 12}, 7},
      {"\x1b[99999;1R", Status::kParsed, {99999, 1}, 10},
      {"", Status::kNeedMore, {}, 0},
      {"\x1b", Status::kNeedMore, {}, 0},
      {"\x1b[", Status::kNeedMore, {}, 0},
      {"\x1b[12", Status::kNeedMore, {}, 0},
      {"\x1b[12;", Status::kNeedMore, {}, 0},
      {"\x1b[12;4", Status::kNeedMore, {}, 0},
      {"a\x1b[1;1R", Status::kNotOurs, {}, 0},  // a key typed before the reply
      {"\x1b[A", Status::kNotOurs, {}, 0},      // an arrow key
      {"\x1b[1;5A", Status::kNotOurs, {}, 0},   // a modified arrow key
      {"\x1bO", Status::kNotOurs, {}, 0},
      {"\x1b[;1R", Status::kNotOurs, {}, 0},
      {"\x1b[1;R", Status::kNotOurs, {}, 0},
      {"\x1b[0;0R", Status::kNotOurs, {}, 0},
      {"\x1b[?1;2c", Status::kNotOurs, {}, 0},  // a device-attributes answer
      {"\x1b[123456;1R", Status::kNotOurs, {}, 0},
      {"\x1b[8;24;80t", Status::kNotOurs, {}, 0},
  };
  for (const Case& c : cases) {
    const CursorReply reply = ParseCursorReply(c.bytes);
    EXPECT_EQ(reply.status, c.status) << c.bytes + 1;
    if (c.status == Status::kParsed) {
      EXPECT_EQ(reply.position, c.position) << c.bytes + 1;
      EXPECT_EQ(reply.length, c.length) << c.bytes + 1;
    }
  }
}

}  // namespace
}  // namespace platform
