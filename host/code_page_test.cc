#include "host/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

TEST(CodePageTest, NamesFromOs2CodePagesBecomeUtf8) {
  const struct {
    const char* page;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"850", "B\x81ro", "B\xC3\xBCro"},  // Büro
      {"850",
       "Gesch\x84"
       "ftlich",
       "Gesch\xC3\xA4"
       "ftlich"},  // Geschäftlich
      {"850",
       "\x8E"
       "rger",
       "\xC3\x84rger"},  // Ärger
      {"437",
       "\x8E"
       "rger",
       "\xC3\x84rger"},                 // the same in 437
      {"850", "\x9B", "\xC3\xB8"},      // ø in 850 ...
      {"437", "\x9B", "\xC2\xA2"},      // ... ¢ in 437
      {"850", "\xD5", "\xC4\xB1"},      // ı in 850 ...
      {"437", "\xD5", "\xE2\x95\x92"},  // ... a box corner in 437
      {"852",
       "\xAC"
       "esko",
       "\xC4\x8C"
       "esko"},  // Česko
      {"866", "\x8F\xA8\xE1\xEC\xAC\xA0", "\xD0\x9F\xD0\xB8\xD1\x81\xD1\x8C\xD0\xBC\xD0\xB0"},
      {"850",
       "A\x01"
       "B",
       "A\x01"
       "B"},  // a control stays one
      {"850", "plain", "plain"},
      {"850", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromCodePage(c.bytes, c.page), c.text) << c.page << " " << c.bytes;
  }
}

TEST(CodePageTest, OnlyCodePagesTheSystemConvertsAreKnown) {
  for (const char* page :
       {"437", "850", "852", "855", "857", "860", "861", "863", "865", "866", "869"}) {
    EXPECT_FALSE(CodePageConversion(page).empty()) << page;
  }
  EXPECT_EQ(CodePageConversion("850"), "IBM850");
  for (const char* page : {"", "12345", "85O", "-850", "850 ", "UTF-8", "999999"}) {
    EXPECT_EQ(CodePageConversion(page), "") << page;
    EXPECT_EQ(FromCodePage("x", page), std::nullopt) << page;
  }
}

// A byte the code page has no character for is kept as it is.
TEST(CodePageTest, AByteWithoutACharacterIsKept) {
  const std::optional<std::string> text = FromCodePage(
      "a\xD5"
      "b",
      "857");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            "a\xD5"
            "b");
}

}  // namespace
}  // namespace host
