// A name for a file or directory that does not exist yet, as REXXUTIL's
// SysTempFileName makes it: the filter characters of a template replaced by
// decimal digits.
#ifndef HOST_TEMP_FILE_NAME_H_
#define HOST_TEMP_FILE_NAME_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// Replaces the `filter` characters of `name_template` by digits, the number
// they spell starting at `start` (taken modulo the numbers they can spell)
// and counting up, wrapping round, until the name is not taken. A template
// without filter characters is its own only candidate. Returns "" when every
// candidate is taken; at most 100000 are tried. The name is not created.
std::string TempFileName(std::string_view name_template, char filter, std::uint64_t start);

}  // namespace host

#endif  // HOST_TEMP_FILE_NAME_H_
