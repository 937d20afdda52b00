#include "launcher/invocation.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/exits.h"
#include "host/rexx_api.h"
#include "launcher/tokenised_image.h"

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

int ExitStatusForReturnCode(short return_code) {
  const int low_byte = return_code & 0xFF;
  return (return_code != 0 && low_byte == 0) ? 255 : low_byte;
}

int ExitStatusForRexxError(long error_number) {
  // As the interpreter's own executable does: the low byte of the negative
  // number that RexxStart returned.
  const int low_byte = static_cast<int>(-error_number & 0xFF);
  return low_byte == 0 ? 255 : low_byte;
}

int InvokeProgram(std::string image, bool library_mode, const Arguments& args) {
  if (!HasTokenisedImageFrame(image)) {
    std::fprintf(stderr, "plover: the program image is not a tokenised REXX program\n");
    return kExitImageRefused;
  }
  std::string joined = BuildArgumentString(args, library_mode);
  RXSTRING argument;
  MAKERXSTRING(argument, joined.data(), joined.size());
  const long argument_count = joined.empty() ? 0 : 1;

  std::string program_name = args.empty() ? std::string() : args[0];
  RXSTRING instore[2];
  MAKERXSTRING(instore[0], nullptr, 0);
  MAKERXSTRING(instore[1], image.data(), image.size());

  char environment[] = "CMD";
  RXSYSEXIT* exits = host::ProgramExits();
  short return_code = 0;
  char result_buffer[kResultBufferLength];
  RXSTRING result;
  MAKERXSTRING(result, result_buffer, kResultBufferLength);

  // RexxStart's result is signed in fact: the negative of an untrapped error.
  const auto started =
      static_cast<long>(RexxStart(argument_count, &argument, program_name.c_str(), instore,
                                  environment, RXSUBROUTINE, exits, &return_code, &result));
  image.clear();
  image.shrink_to_fit();

  if (started < 0) return ExitStatusForRexxError(-started);
  if (started > 0) {
    // Regina has usually said why on standard error already.
    std::fprintf(stderr, "plover: the REXX interpreter refused the program image (code %ld)\n",
                 started);
    return kExitImageRefused;
  }
  return ExitStatusForReturnCode(return_code);
}

void RunProgramImage(std::string image, bool library_mode, const Arguments& args) {
  std::exit(InvokeProgram(std::move(image), library_mode, args));
}

}  // namespace launcher
