#include "tools/tokenise.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "host/rexx_api.h"
#include "platform/decimal.h"
#include "platform/stderr_capture.h"

namespace tools {
namespace {

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<long> NumberAfter(std::string_view text, std::string_view marker) {
  size_t at = text.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  at += marker.size();
  const size_t end = std::min(text.find_first_not_of("0123456789", at), at + 9);
  const auto value = platform::ParseDecimal(text.substr(at, end - at), 0, 999999999);
  if (!value) return std::nullopt;
  return static_cast<long>(*value);
}

std::string_view Unbracketed(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

struct Message {
  std::string code;  // "35" or "35.1"
  std::string_view text;
};

}  // namespace

std::string FormatRexxError(std::string_view display_name, std::string_view report,
                            long error_number) {
  std::optional<long> line;
  std::vector<Message> messages;
  for (std::string_view text : SplitLines(report)) {
    if (!text.starts_with("Error ")) continue;
    std::string_view rest = text.substr(6);
    size_t code_end = rest.find_first_not_of("0123456789.");
    if (code_end == 0 || code_end == std::string_view::npos) continue;
    Message message{std::string(rest.substr(0, code_end)), {}};
    rest.remove_prefix(code_end);
    if (rest.starts_with(" running ")) {
      // Error N running "name", line L: text
      // The name ends at the first quote followed by ", line " or ": ".
      size_t with_line = rest.find("\", line ");
      size_t without_line = rest.find("\": ");
      size_t colon;
      if (with_line != std::string_view::npos &&
          (without_line == std::string_view::npos || with_line < without_line)) {
        if (!line) line = NumberAfter(rest.substr(with_line), "\", line ");
        colon = rest.find(": ", with_line);
      } else if (without_line != std::string_view::npos) {
        colon = without_line + 1;
      } else {
        continue;
      }
      if (colon == std::string_view::npos) continue;
      message.text = rest.substr(colon + 2);
    } else if (rest.starts_with(": ")) {
      message.text = rest.substr(2);
    } else {
      continue;
    }
    message.text = Unbracketed(message.text);
    if (!line) line = NumberAfter(message.text, "at line ");
    messages.push_back(message);
  }

  std::string where(display_name);
  if (line) where += ":" + std::to_string(*line);
  if (messages.empty()) return where + ": Error " + std::to_string(error_number);
  std::string out;
  for (const Message& message : messages) {
    if (!out.empty()) out += '\n';
    out += where + ": Error " + message.code + ": " + std::string(message.text);
  }
  return out;
}

bool TokeniseProgram(const std::string& display_name, const std::string& source, std::string* image,
                     std::string* error) {
  std::string source_copy = source;
  RXSTRING instore[2];
  MAKERXSTRING(instore[0], source_copy.data(), source_copy.size());
  MAKERXSTRING(instore[1], nullptr, 0);
  // "//T" as the only argument of a command: tokenise, do not run.
  char tokenise_only[] = "//T";
  RXSTRING argument;
  MAKERXSTRING(argument, tokenise_only, 3);
  char environment[] = "CMD";
  short return_code = 0;
  RXSTRING result;
  MAKERXSTRING(result, nullptr, 0);

  platform::StderrCapture capture;
  // RexxStart's result is signed in fact: the negative of an untrapped error.
  const auto started =
      static_cast<long>(RexxStart(1, &argument, display_name.c_str(), instore, environment,
                                  RXCOMMAND, nullptr, &return_code, &result));
  const std::string report = capture.Finish();
  if (result.strptr) RexxFreeMemory(result.strptr);

  if (started != 0 || !instore[1].strptr || instore[1].strlength == 0) {
    if (instore[1].strptr) RexxFreeMemory(instore[1].strptr);
    *error = started < 0 ? FormatRexxError(display_name, report, -started)
                         : display_name + ": the REXX interpreter could not tokenise it" +
                               (report.empty() ? std::string() : ": " + report);
    while (!error->empty() && error->back() == '\n') error->pop_back();
    return false;
  }
  image->assign(instore[1].strptr, instore[1].strlength);
  RexxFreeMemory(instore[1].strptr);
  return true;
}

}  // namespace tools
