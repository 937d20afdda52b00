#include "host/exits.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(ReturnCodeTraceLineTest, Table) {
  struct Case {
    const char* line;
    bool matches;
    const char* indent;
    long rc;
  };
  const Case cases[] = {
      {"       +++ RC=1 +++", true, "       ", 1},
      {"       +++ RC=2 +++", true, "       ", 2},
      {"+++ RC=-9 +++", true, "", -9},
      {"   +++ RC=30 +++", true, "   ", 30},
      {"       +++ RC= +++", false, "", 0},
      {"       +++ RC=- +++", false, "", 0},
      {"       +++ RC=1x +++", false, "", 0},
      {"       +++ RC=1 +++ ", false, "", 0},
      {"       +++ RC=1", false, "", 0},
      {"     2 *-* 'exit 3'", false, "", 0},
      {"say +++ RC=1 +++", false, "", 0},
      {"\t+++ RC=1 +++", false, "", 0},
      {"       +++ RC=1234567890 +++", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    const auto line = ParseReturnCodeTraceLine(c.line);
    ASSERT_EQ(line.has_value(), c.matches) << c.line;
    if (!line) continue;
    EXPECT_EQ(line->indent, c.indent) << c.line;
    EXPECT_EQ(line->rc, c.rc) << c.line;
  }
}

TEST(NameProgramInErrorLineTest, Table) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Error 41 running \"/bin/tools\", line 2: Bad arithmetic conversion",
       "Error 41 running \"/bin/tools\" (program sum), line 2: Bad arithmetic conversion"},
      {"Error 3 running \"/bin/tools\": Failure during initialization",
       "Error 3 running \"/bin/tools\" (program sum): Failure during initialization"},
      {"Error 41.1: Non-numeric value (\"A\") to left of arithmetic operation \"+\"", std::nullopt},
      {"Error 41 running \"/bin/tools2\", line 2: Bad arithmetic conversion", std::nullopt},
      {"     2 +++ x = 'a' + 1", std::nullopt},
      {"Error 41 running \"/bin/tool\", line 2: ...", std::nullopt},
  };
  for (const auto& [line, named] : cases) {
    EXPECT_EQ(NameProgramInErrorLine(line, "/bin/tools", "sum"), named) << line;
  }
}

}  // namespace
}  // namespace host
