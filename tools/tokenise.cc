/*
 * Turns REXX source into the interpreter's tokenised image, running the interpreter in a child
 * process. TokeniseProgram first refuses a zero byte and swaps a program without clauses for a
 * trivial one; the child then sends back an 8-byte result followed by the image. A negative result
 * is an interpreter error, whose printed report FormatRexxError rewrites as one "name:line: Error
 * code: text" line per message. Other failures get a general message, and the image is assigned
 * only on success.
 */
#include "tools/tokenise.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/processes.h"
#include "platform/text.h"
#include "rexx/api.h"
#include "rexx/error_line.h"

namespace tools {
namespace {

// The lines are views into text, which must outlive them. "a\r\nb\n" gives "a" and "b": a carriage
// return before the newline is dropped, and a final newline starts no empty line.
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
  // At most nine digits are taken, which keeps the value within the limit of 999999999. When
  // digits run to the end of the text the search gives npos, so at + 9 wins and substr stops at
  // the end.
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
  // Copied, while text is only a view, so a Message must not outlive the characters it was cut
  // from.
  std::string code;  // "35" or "35.1"
  std::string_view text;
};

}  // namespace

std::string FormatRexxError(std::string_view display_name, std::string_view report,
                            long error_number) {
  // The first line number found serves all messages, so a main error and its sub-error point to
  // the same place.
  std::optional<long> line;
  std::vector<Message> messages;
  for (std::string_view text : SplitLines(report)) {
    const std::optional<rexx::ErrorLine> error = rexx::ParseErrorLine(text);
    if (!error) continue;
    if (!line) line = error->number;
    Message message{std::string(error->code), Unbracketed(error->text)};
    if (!line) line = NumberAfter(message.text, "at line ");
    messages.push_back(message);
  }

  std::string where(display_name);
  if (line) {
    // Two appends, not ":" + a temporary: GCC's -O3 takes that for an overlapping copy.
    where += ':';
    where += std::to_string(*line);
  }
  // Only reached when no line of the report could be parsed, so there is no line number either:
  // error 35 in a.rex gives "a.rex: Error 35".
  if (messages.empty()) return where + ": Error " + std::to_string(error_number);
  std::string out;
  for (const Message& message : messages) {
    if (!out.empty()) out += '\n';
    out += where + ": Error " + message.code + ": " + std::string(message.text);
  }
  return out;
}

bool HasNoClauses(std::string_view source) {
  size_t i = 0;
  // A "#!" counts only at the very start, and its line is skipped up to the newline.
  if (source.starts_with("#!")) {
    while (i < source.size() && source[i] != '\n') ++i;
  }
  while (i < source.size()) {
    const char c = source[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == ';') {
      ++i;
    } else if (source.substr(i, 2) == "/*") {
      int depth = 0;
      do {
        if (i >= source.size()) return false;  // unterminated: the interpreter's error 6
        if (source.substr(i, 2) == "/*") {
          ++depth;
          i += 2;
        } else if (source.substr(i, 2) == "*/") {
          --depth;
          i += 2;
        } else {
          ++i;
        }
      } while (depth > 0);
    } else if (source.substr(i, 2) == "--") {
      while (i < source.size() && source[i] != '\n' && source[i] != '\r') ++i;
    } else {
      return false;
    }
  }
  // Also the answer for an empty source.
  return true;
}

namespace {

// The program that stands for one without clauses, which the interpreter's
// tokeniser cannot take; it runs the same (nothing, return code 0).
constexpr char kEquivalentOfNoClauses[] = "nop";

// How the child's answer begins: RexxStart's return value, 8 bytes, least
// significant first; the image follows when it is 0.
constexpr size_t kAnswerHead = 8;

// In the child: tokenises and answers as above. Returns the child's status.
int TokeniseInChild(const std::string& display_name, const std::string& source,
                    platform::ChildPipe& pipe) {
  // RXSTRING takes a pointer to writable characters, so the interpreter gets a copy instead of the
  // caller's const string.
  std::string source_copy = source;
  RXSTRING instore[2];
  MAKERXSTRING(instore[0], source_copy.data(), source_copy.size());
  // Left empty for the interpreter to fill: the image is read from here after the call.
  MAKERXSTRING(instore[1], nullptr, 0);
  // "//T" as the only argument of a command: tokenise, do not run.
  char tokenise_only[] = "//T";
  RXSTRING argument;
  MAKERXSTRING(argument, tokenise_only, 3);
  char environment[] = "CMD";
  short return_code = 0;
  RXSTRING result;
  MAKERXSTRING(result, nullptr, 0);
  // RexxStart's result is signed in fact: the negative of an untrapped error.
  const auto started =
      static_cast<long>(RexxStart(1, &argument, display_name.c_str(), instore, environment,
                                  RXCOMMAND, nullptr, &return_code, &result));
  std::string head(kAnswerHead, '\0');
  for (size_t b = 0; b < kAnswerHead; ++b) {
    // A result of -35 is sent as 0xDD followed by seven 0xFF bytes; the cast to unsigned makes the
    // shifts plain bit moves.
    head[b] = static_cast<char>((static_cast<unsigned long>(started) >> (8 * b)) & 0xFF);
  }
  bool written = pipe.Write(head);
  // A result of 0 without an image sends the head alone, which TokeniseProgram takes as a failure.
  if (written && started == 0 && instore[1].strptr) {
    written = pipe.Write(std::string_view(instore[1].strptr, instore[1].strlength));
  }
  return written ? 0 : 1;
}

long AnswerHead(std::string_view answer) {
  unsigned long value = 0;
  for (size_t b = 0; b < kAnswerHead; ++b) {
    // The caller must have checked for 8 bytes. Going through unsigned char stops a byte such as
    // 0xDD from being sign-extended over the higher bytes.
    value |= static_cast<unsigned long>(static_cast<unsigned char>(answer[b])) << (8 * b);
  }
  return static_cast<long>(value);
}

std::string WithoutFinalNewlines(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

bool TokeniseProgram(const std::string& display_name, const std::string& source, std::string* image,
                     std::string* error) {
  // The interpreter reads the source as a C string and would drop the rest.
  if (const size_t nul = source.find('\0'); nul != std::string::npos) {
    const auto line = std::count(source.begin(), source.begin() + static_cast<long>(nul), '\n') + 1;
    *error = display_name + ":" + std::to_string(line) + ": Error 13: Invalid character in program";
    return false;
  }
  const std::string equivalent = kEquivalentOfNoClauses;
  // Both choices are named strings that live until the child has answered, so the lambda can hold
  // a reference.
  const std::string& text = HasNoClauses(source) ? equivalent : source;

  // In a child: a crash of the interpreter's tokeniser becomes a message.
  const platform::ChildOutcome outcome = platform::RunInChild(
      [&](platform::ChildPipe& pipe) { return TokeniseInChild(display_name, text, pipe); });
  if (!outcome.started) {
    *error = display_name + ": cannot start the tokeniser: " + platform::ErrorText(outcome.error);
    return false;
  }
  if (outcome.signal != 0) {
    *error = display_name + ": the REXX interpreter crashed while tokenising it (" +
             platform::SignalText(outcome.signal) + ")";
    return false;
  }
  // An answer too short for its head counts as 1: a failure, but not negative, so it is not
  // mistaken for a REXX error number.
  const long started = outcome.answer.size() >= kAnswerHead ? AnswerHead(outcome.answer) : 1;
  // All three must be ruled out: a child that could not write its answer, an interpreter error,
  // and a head with no image behind it. Only a negative result has an error number to format, -35
  // becoming 35.
  if (outcome.exit_status != 0 || started != 0 || outcome.answer.size() == kAnswerHead) {
    *error = started < 0 ? FormatRexxError(display_name, outcome.errors, -started)
                         : display_name + ": the REXX interpreter could not tokenise it" +
                               (outcome.errors.empty() ? std::string() : ": " + outcome.errors);
    *error = WithoutFinalNewlines(std::move(*error));
    return false;
  }
  image->assign(outcome.answer, kAnswerHead);
  return true;
}

}  // namespace tools
