/*
 * Runs ParseErrorLine over a table of accepted and rejected lines and compares the parts it
 * returns. The end offset of the file's name is checked by rebuilding the line's start from the
 * expected parts.
 */
#include "rexx/error_line.h"

#include <gtest/gtest.h>

#include <string>

namespace rexx {
namespace {

TEST(ParseErrorLineTest, Table) {
  // For a rejected line only the parsed flag is compared; the other fields are fillers.
  struct Case {
    const char* line;
    bool parsed;
    const char* code;
    const char* file;
    std::optional<long> number;
    const char* text;
  };
  // The rejected rows fail at different steps: no leading "Error ", no code, a closing quote with
  // nothing after it, and a line that ends with its code.
  const Case cases[] = {
      {"Error 41 running \"/bin/tools\", line 2: Bad arithmetic conversion", true, "41",
       "/bin/tools", 2, "Bad arithmetic conversion"},
      {"Error 3 running \"/bin/tools\": Failure during initialization", true, "3", "/bin/tools",
       std::nullopt, "Failure during initialization"},
      {"Error 41.1: Non-numeric value (\"A\") to left of arithmetic operation \"+\"", true, "41.1",
       "", std::nullopt, "Non-numeric value (\"A\") to left of arithmetic operation \"+\""},
      // A quote inside the name: the name ends where ", line " or ": " follows one.
      {"Error 6 running \"my \"odd\" file\", line 10: Unmatched \"/*\" or quote", true, "6",
       "my \"odd\" file", 10, "Unmatched \"/*\" or quote"},
      {"Error 64 running \"p.rexx\": [Syntax error while parsing]", true, "64", "p.rexx",
       std::nullopt, "[Syntax error while parsing]"},
      {"     2 +++ x = 'a' + 1", false, "", "", std::nullopt, ""},
      {"Error : text", false, "", "", std::nullopt, ""},
      {"Error 41 running \"/bin/tools\"", false, "", "", std::nullopt, ""},
      {"Error 41", false, "", "", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const std::optional<ErrorLine> parsed = ParseErrorLine(c.line);
    // A mismatch here ends the whole test, while the EXPECT checks below let the remaining rows
    // run.
    ASSERT_EQ(parsed.has_value(), c.parsed) << c.line;
    if (!parsed) continue;
    EXPECT_EQ(parsed->code, c.code) << c.line;
    EXPECT_EQ(parsed->file, c.file) << c.line;
    EXPECT_EQ(parsed->number, c.number) << c.line;
    EXPECT_EQ(parsed->text, c.text) << c.line;
    // With code 3 and the file /bin/tools, file_end is 28: 17 characters before the name, ten in
    // it and the quote.
    if (!parsed->file.empty()) {
      // The file ends with its closing quote.
      EXPECT_EQ(std::string_view(c.line).substr(0, parsed->file_end),
                "Error " + std::string(c.code) + " running \"" + std::string(c.file) + "\"")
          << c.line;
    }
  }
}

}  // namespace
}  // namespace rexx
