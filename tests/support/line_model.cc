#include "tests/support/line_model.h"

#include <vector>

namespace testing_support {

// Line by line, the simple way: a line ends at LF, a CR before the LF (or at
// the very end of the file) belongs to the line end, one 0x1A at the very end
// is dropped, and a line matching >*"From " gets one more ">".
std::string ExpectedBody(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == '\x1a') bytes.remove_suffix(1);
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  if (lines.empty()) lines.emplace_back("");
  std::string body;
  bool empty_line = false;
  for (std::string_view line : lines) {
    size_t text = line.find_first_not_of('>');
    if (text != std::string_view::npos && line.substr(text).starts_with("From ")) body += '>';
    body += line;
    body += "\r\n";
    empty_line = empty_line || line.empty();
  }
  if (!empty_line) body += "\r\n";
  return body;
}

std::vector<std::string_view> ExpectedRecords(std::string_view mailbox) {
  std::vector<std::string_view> records;
  for (size_t at = 0; at < mailbox.size();) {
    size_t next = at;
    do {
      next = mailbox.find('\n', next);
      next = next == std::string_view::npos ? mailbox.size() : next + 1;
    } while (next < mailbox.size() && !mailbox.substr(next).starts_with("From "));
    records.push_back(mailbox.substr(at, next - at));
    at = next;
  }
  return records;
}

}  // namespace testing_support
