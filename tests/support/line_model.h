// The copy of a message file into its record, done the simple way, line by
// line: what the tests and the fuzzer compare the real copy with.
#ifndef TESTS_SUPPORT_LINE_MODEL_H_
#define TESTS_SUPPORT_LINE_MODEL_H_

#include <string>
#include <string_view>

namespace testing_support {

// What kestrel makes of the bytes of one message file: the lines of the
// record between the added header lines and the two closing lines.
std::string ExpectedBody(std::string_view file_bytes);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_LINE_MODEL_H_
