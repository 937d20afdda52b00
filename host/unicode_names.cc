#include "host/unicode_names.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

#include "platform/text.h"

namespace host {
namespace {

struct Decoded {
  char32_t code = 0;
  std::size_t length = 0;  // 0: the byte at the start is not UTF-8
};

// The character at the start of `text`, by the table of well-formed UTF-8
// byte sequences: the second byte's range depends on the first.
Decoded DecodeOne(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {};
  }
  if (text.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

// The system's Unicode case tables, or null where it has no UTF-8 locale.
locale_t Utf8Locale() {
  static const locale_t locale = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8"}) {
      if (const locale_t found = newlocale(LC_CTYPE_MASK, name, nullptr)) return found;
    }
    return static_cast<locale_t>(nullptr);
  }();
  return locale;
}

char32_t Folded(char32_t code) {
  if (code < 0x80) return code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code;
  const locale_t locale = Utf8Locale();
  if (locale == nullptr) return U'\uFFFD';
  const auto wide = static_cast<wint_t>(code);
  return static_cast<char32_t>(towlower_l(towupper_l(wide, locale), locale));
}

}  // namespace

std::size_t FirstNonUtf8Byte(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Decoded one = DecodeOne(text.substr(at));
    if (one.length == 0) return at + 1;
    at += one.length;
  }
  return 0;
}

std::string CaseFoldKey(std::string_view text) {
  std::string key;
  key.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Decoded one = DecodeOne(text.substr(at));
    if (one.length == 0) {
      key.push_back(text[at++]);
      continue;
    }
    platform::AppendUtf8(Folded(one.code), &key);
    at += one.length;
  }
  return key;
}

}  // namespace host
