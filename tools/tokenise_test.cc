#include "tools/tokenise.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

TEST(FormatRexxErrorTest, CompilerStyleLines) {
  struct Case {
    std::string report;
    long number;
    std::string formatted;
  };
  const Case cases[] = {
      {"Error 35 running \"p.rexx\", line 3: Invalid expression\n"
       "Error 35.1: Invalid expression detected at \"*\"\n",
       35,
       "p.rexx:3: Error 35: Invalid expression\n"
       "p.rexx:3: Error 35.1: Invalid expression detected at \"*\""},
      {"Error 36 running \"p.rexx\", line 12: Unmatched \"(\" in expression\n", 36,
       "p.rexx:12: Error 36: Unmatched \"(\" in expression"},
      {"Error 64 running \"p.rexx\": [Syntax error while parsing]\n"
       "Error 64.1: [Syntax error at line 2]\n",
       64,
       "p.rexx:2: Error 64: Syntax error while parsing\n"
       "p.rexx:2: Error 64.1: Syntax error at line 2"},
      {"", 35, "p.rexx: Error 35"},
      {"something else entirely\n", 7, "p.rexx: Error 7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatRexxError("p.rexx", c.report, c.number), c.formatted) << c.report;
  }
}

TEST(TokeniseProgramTest, GoodSourceGivesAnImage) {
  std::string image, error;
  ASSERT_TRUE(TokeniseProgram("good.rexx", "say 'hi'\nexit 3\n", &image, &error)) << error;
  EXPECT_TRUE(image.starts_with("Regina's Internal Format\r\n"));
  // The source text is not kept in the image.
  EXPECT_EQ(image.find("say 'hi'"), std::string::npos);
}

TEST(TokeniseProgramTest, SyntaxErrorsNameFileAndLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"say 1\n\nx = 1 +* 2\n", "bad.rexx:3: Error 35: Invalid expression"},
      {"say 1\nx = (1 + 2\n", "bad.rexx:2: Error 36:"},
      {"do\n", "bad.rexx:1: Error 14:"},
      {"say 1\nif then nop\n", "bad.rexx:2: Error 64:"},
  };
  for (const auto& [source, start] : cases) {
    std::string image, error;
    EXPECT_FALSE(TokeniseProgram("bad.rexx", source, &image, &error)) << source;
    EXPECT_TRUE(error.starts_with(start)) << error;
  }
}

}  // namespace
}  // namespace tools
