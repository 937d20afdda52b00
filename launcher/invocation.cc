#include "launcher/invocation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "container/tokenised_image.h"
#include "host/exits.h"
#include "host/screen.h"
#include "rexx/api.h"

namespace launcher {
namespace {

// The length offered to the interpreter for the program's result string.
constexpr size_t kResultBufferLength = 249;  // RESULT_BUFFER_LENGTH

}  // namespace

std::string BuildArgumentString(const Arguments& args, bool library_mode) {
  std::string joined;
  for (size_t i = library_mode ? 2 : 1; i < args.size(); ++i) {
    if (i != 1) joined += ' ';
    joined += args[i];
  }
  return joined;
}

namespace {

bool IsRexxBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A REXX number, as [sign] digits [. digits] [E [sign] digits], read into
// its digits, the exponent of their last one and the sign.
struct RexxNumber {
  bool negative = false;
  std::string digits;  // without the point
  long long exponent = 0;
};

std::optional<RexxNumber> ParseRexxNumber(std::string_view text) {
  while (!text.empty() && IsRexxBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsRexxBlank(text.back())) text.remove_suffix(1);
  RexxNumber number;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    number.negative = text.front() == '-';
    text.remove_prefix(1);
    while (!text.empty() && IsRexxBlank(text.front())) text.remove_prefix(1);
  }
  size_t at = 0;
  bool point = false;
  long long fraction_digits = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (IsDigit(c)) {
      number.digits += c;
      if (point) ++fraction_digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (number.digits.empty()) return std::nullopt;
  long long exponent = 0;
  if (at < text.size()) {
    if (text[at] != 'E' && text[at] != 'e') return std::nullopt;
    ++at;
    bool negative_exponent = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      negative_exponent = text[at] == '-';
      ++at;
    }
    if (at == text.size()) return std::nullopt;
    for (; at < text.size(); ++at) {
      if (!IsDigit(text[at])) return std::nullopt;
      // Beyond this an exponent only says "huge" or "tiny"; its exact value
      // no longer changes a low byte.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[at] - '0');
    }
    if (negative_exponent) exponent = -exponent;
  }
  number.exponent = exponent - fraction_digits;
  return number;
}

}  // namespace

int ExitStatusForResult(std::optional<std::string_view> result) {
  if (!result || result->empty()) return 0;
  std::optional<RexxNumber> number = ParseRexxNumber(*result);
  if (!number) return 255;
  // A negative exponent must only cut zeros, or the number is no whole one.
  while (number->exponent < 0 && !number->digits.empty()) {
    if (number->digits.back() != '0') return 255;
    number->digits.pop_back();
    ++number->exponent;
  }
  if (number->exponent < 0) number->exponent = 0;  // all digits were zeros
  bool zero = true;
  unsigned low = 0;
  for (const char c : number->digits) {
    zero = zero && c == '0';
    low = (low * 10 + static_cast<unsigned>(c - '0')) & 0xFF;
  }
  if (zero) return 0;
  // 10^8 is a multiple of 256, so only the first eight powers count.
  for (long long i = 0; i < std::min<long long>(number->exponent, 8); ++i) low = (low * 10) & 0xFF;
  if (number->exponent >= 8) low = 0;
  if (number->negative) low = (256 - low) & 0xFF;
  return low == 0 ? 255 : static_cast<int>(low);
}

int ExitStatusForRexxError(long error_number) {
  // As the interpreter's own executable does: the low byte of the negative
  // number that RexxStart returned.
  const int low_byte = static_cast<int>(-error_number & 0xFF);
  return low_byte == 0 ? 255 : low_byte;
}

StartedRun StartImage(const Program& program, const std::string& program_file, long argc,
                      RXSTRING* argv, bool subroutine) {
  // The interpreter reads the in-storage pair and never writes it.
  RXSTRING instore[2];
  if (program.source) {
    MAKERXSTRING(instore[0], const_cast<char*>(program.source->data()), program.source->size());
  } else {
    MAKERXSTRING(instore[0], nullptr, 0);
  }
  MAKERXSTRING(instore[1], const_cast<char*>(program.image.data()), program.image.size());
  char environment[] = "CMD";
  short return_code = 0;
  char result_buffer[kResultBufferLength];
  RXSTRING result;
  MAKERXSTRING(result, result_buffer, kResultBufferLength);
  StartedRun run;
  // RexxStart's result is signed in fact: the negative of an untrapped error.
  run.started = static_cast<long>(RexxStart(
      static_cast<LONG>(argc), argv, program_file.c_str(), instore, environment,
      subroutine ? RXSUBROUTINE : RXFUNCTION, host::ProgramExits(), &return_code, &result));
  if (result.strptr != nullptr) run.result.emplace(result.strptr, result.strlength);
  // A result longer than the buffer came in a block of the interpreter's.
  if (result.strptr != nullptr && result.strptr != result_buffer) RexxFreeMemory(result.strptr);
  return run;
}

int InvokeProgram(Program program, bool library_mode, const Arguments& args) {
  if (!container::HasTokenisedImageFrame(program.image)) {
    std::fprintf(stderr, "plover: the program image is not a tokenised REXX program\n");
    return kExitImageRefused;
  }
  std::string joined = BuildArgumentString(args, library_mode);
  RXSTRING argument;
  MAKERXSTRING(argument, joined.data(), joined.size());
  const long argument_count = joined.empty() ? 0 : 1;
  const StartedRun run = StartImage(program, args.empty() ? std::string() : args[0], argument_count,
                                    &argument, /*subroutine=*/true);
  program = Program{};
  // The interpreter's 16-bit return code wraps (65536 becomes 0) and reads
  // "1E+2" as 1, so the status comes from the result string itself.
  const int status = ExitStatusForResult(run.result);
  const long started = run.started;

  if (started < 0) return ExitStatusForRexxError(-started);
  if (started > 0) {
    // Regina has usually said why on standard error already.
    std::fprintf(stderr, "plover: the REXX interpreter refused the program image (code %ld)\n",
                 started);
    return kExitImageRefused;
  }
  return status;
}

void RunProgramImage(Program program, bool library_mode, const Arguments& args) {
  const int status = InvokeProgram(std::move(program), library_mode, args);
  if (host::Screen* screen = host::Screen::IfMade()) screen->ResetColours();
  std::exit(status);
}

}  // namespace launcher
