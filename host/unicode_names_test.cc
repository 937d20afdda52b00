#include "host/unicode_names.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

TEST(FirstNonUtf8ByteTest, FindsTheFirstByteOfNoWellFormedSequence) {
  const struct {
    std::string text;
    size_t first;
  } cases[] = {
      {"", 0},
      {"Plain ASCII", 0},
      {"\xC3\xA4rger \xE2\x82\xAC \xF0\x9F\x98\x80", 0},  // 2, 3 and 4 bytes
      {"\xF4\x8F\xBF\xBF", 0},                            // U+10FFFF
      {"B\x81ro", 2},                                     // a code page's byte
      {"x\xFF", 2},
      {"x\xC3", 2},             // cut short at the end
      {"x\xE2\x82y", 2},        // cut short before another character
      {"\xC0\xAF", 1},          // overlong "/"
      {"\xE0\x80\xAF", 1},      // overlong
      {"\xF0\x80\x80\xAF", 1},  // overlong
      {"ok\xED\xA0\x80", 3},    // a surrogate
      {"\xF4\x90\x80\x80", 1},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 1},
      {"\xC3\xA4\x80", 3},  // a continuation byte alone
  };
  for (const auto& c : cases) EXPECT_EQ(FirstNonUtf8Byte(c.text), c.first) << c.text;
}

// Pairs a mail client ignoring letter case takes for one name (as Thunderbird
// 153 did, measured), and pairs that stay two.
TEST(CaseFoldKeyTest, NamesThatDifferOnlyInLetterCaseHaveOneKey) {
  const std::pair<std::string, std::string> equal[] = {
      {"INBOX", "inbox"},
      {"\xC3\x84rger", "\xC3\xA4rger"},            // Ärger, ärger
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // Été, été
      {"\xCE\xA3IGMA", "\xCF\x83igma"},            // ΣIGMA, σigma
      {"\xE2\x84\xAAx", "kx"},                     // Kelvin sign
      {"\xE2\x84\xA6x", "\xCF\x89x"},              // Ohm sign, ω
      {"\xEA\xAD\xB0x", "\xE1\x8E\xA0x"},          // Cherokee
      {"\xC7\x85x", "\xC7\x86x"},                  // titlecase ǅ, ǆ
      {"\xC7\x85x", "\xC7\x84x"},                  // ǅ, Ǆ
      {"\xE2\x85\xAB", "\xE2\x85\xBB"},            // Ⅻ, ⅻ
      {"\xE2\x92\xB6", "\xE2\x93\x90"},            // Ⓐ, ⓐ
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},    // Deseret
      {"\xE1\xBE\x88", "\xE1\xBE\x80"},            // ᾈ, ᾀ
      {"B\x81ro", "b\x81RO"},                      // bytes that are no UTF-8 kept
  };
  for (const auto& [a, b] : equal) EXPECT_EQ(CaseFoldKey(a), CaseFoldKey(b)) << a << " " << b;
  const std::pair<std::string, std::string> apart[] = {
      {"\xC3\xA9t\xC3\xA9", "e\xCC\x81t\xC3\xA9"},  // é as one character and as two
      {"\xC3\x9F", "ss"},
      {"a", "b"},
      {"B\x81ro", "B\x82ro"},
  };
  for (const auto& [a, b] : apart) EXPECT_NE(CaseFoldKey(a), CaseFoldKey(b)) << a << " " << b;
  EXPECT_EQ(CaseFoldKey("Mixed \xC3\x84 Case"), "mixed \xC3\xA4 case");
}

}  // namespace
}  // namespace host
