// Feeds arbitrary bytes to the parsers that read what programs and terminals
// send: dates, cursor replies, the cursor tracker, file name patterns, queue
// tails of commands and their output lines, trace lines. They must neither
// crash nor answer outside their contracts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/cmd_environment.h"
#include "host/cursor_tracker.h"
#include "host/date_conversion.h"
#include "host/exits.h"
#include "host/file_tree.h"
#include "host/rexx_boundary.h"
#include "platform/cursor_reply.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const char in = static_cast<char>(data[0]);
  const char out = static_cast<char>(data[1]);
  const int rows = data[2] % 40;
  const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);

  if (auto date = host::DateConv(text, in, out, 2026)) Check(!date->empty());

  const platform::CursorReply reply = platform::ParseCursorReply(text);
  if (reply.status == platform::CursorReply::Status::kParsed) {
    Check(reply.length <= text.size() && reply.position.row >= 1 && reply.position.col >= 1);
  }

  host::CursorTracker tracker;
  tracker.SetSize({rows, 80});
  tracker.Place({1, 1});
  tracker.Feed(text);
  const platform::CursorPosition at = tracker.position();
  Check(at.row >= 1 && at.col >= 1 && at.col <= 80 && (rows == 0 || at.row <= rows));

  const size_t half = text.size() / 2;
  host::WildcardMatch(text.substr(0, half), text.substr(half));
  host::ParseWholeNumber(text);

  if (auto tail = host::ParseQueueTail(text)) {
    Check(tail->rest.size() < text.size() && text.starts_with(tail->rest));
  }
  size_t line_bytes = 0;
  for (const std::string& line : host::OutputLines(text)) {
    Check(line.find('\n') == std::string::npos);
    line_bytes += line.size();
  }
  Check(line_bytes <= text.size());
  if (auto line = host::ParseReturnCodeTraceLine(text)) Check(text.starts_with(line->indent));
  return 0;
}
