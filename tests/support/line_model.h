// The copy of a message file into its record, and the split of a mailbox
// into records, done the simple way, line by line: what the tests and the
// fuzzer compare the real copy and the real read-back with.
#ifndef TESTS_SUPPORT_LINE_MODEL_H_
#define TESTS_SUPPORT_LINE_MODEL_H_

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// What kestrel makes of the bytes of one message file: the lines of the
// record between the added header lines and the two closing lines.
std::string ExpectedBody(std::string_view file_bytes);

// The records a mail reader finds in a mailbox: one begins at byte 0 and
// after every LF that "From " follows.
std::vector<std::string_view> ExpectedRecords(std::string_view mailbox);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_LINE_MODEL_H_
