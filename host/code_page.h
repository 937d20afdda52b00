// Names from an OS/2 code page: the bytes of a name OS/2 wrote in the
// system's code page (850 in Western Europe, 437 in the US, 852, 866 ...),
// decoded into UTF-8 by the system's own conversion tables (iconv).
#ifndef HOST_CODE_PAGE_H_
#define HOST_CODE_PAGE_H_

#include <optional>
#include <string>
#include <string_view>

namespace host {

// The system's name for the conversion from code page `number` (digits
// only: "850" gives "IBM850"), or "" when the system has none.
std::string CodePageConversion(std::string_view number);

// `text` decoded from code page `number` into UTF-8. A byte the code page
// has no character for stays as it is (so it is still no UTF-8). nullopt
// when the system has no conversion for the code page.
std::optional<std::string> FromCodePage(std::string_view text, std::string_view number);

}  // namespace host

#endif  // HOST_CODE_PAGE_H_
