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

TEST(HasNoClausesTest, Table) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {"\n\n\n", true},
      {" \t\r\n\f\v", true},
      {";", true},
      {";;\n ; ", true},
      {"/* c */", true},
      {"/* a /* b */ c */\n/* d */ ;", true},
      {"-- a line comment", true},
      {"-- /* still a line comment\n", true},
      {"#!/usr/bin/regina\n", true},
      {"#!/usr/bin/regina", true},
      {"nop", false},
      {";nop", false},
      {"/* */ nop", false},
      {"a:", false},
      {"/* abc", false},  // unterminated: the interpreter's error 6
      {"/* /* */", false},
      {"-- a\rsay 1", false},            // a line comment ends at CR too
      {"\n#!/usr/bin/regina\n", false},  // a #! line later is a clause
      {",", false},
      {"\x1a", false},
      {std::string_view("\0", 1), false},
      {"*/", false},
      {"-", false},
  };
  for (const auto& [source, expected] : cases) {
    EXPECT_EQ(HasNoClauses(source), expected) << source;
  }
}

TEST(TokeniseProgramTest, WhatTheTokeniserCannotTake) {
  struct Case {
    std::string source;
    bool ok;
    std::string error;
  };
  const Case cases[] = {
      {"", true, ""},
      {"/* only a comment */\n", true, ""},
      {";\n", true, ""},
      {",", false, "p.rexx: the REXX interpreter crashed while tokenising it (Segmentation fault)"},
      {std::string("say 'a'\nsay 'b'\0say 'c'\n", 24), false,
       "p.rexx:2: Error 13: Invalid character in program"},
      {std::string("\0", 1), false, "p.rexx:1: Error 13: Invalid character in program"},
  };
  std::string nop_image, error;
  ASSERT_TRUE(TokeniseProgram("p.rexx", "nop", &nop_image, &error)) << error;
  for (const Case& c : cases) {
    std::string image;
    error.clear();
    EXPECT_EQ(TokeniseProgram("p.rexx", c.source, &image, &error), c.ok) << c.source;
    EXPECT_EQ(error, c.error) << c.source;
    if (c.ok) {
      EXPECT_EQ(image, nop_image) << c.source;
    }
  }
}

}  // namespace
}  // namespace tools
