// What a program that names folders needs to know of a name's text that
// REXX cannot tell: where its bytes stop being UTF-8, and the key under which
// a mail client that ignores letter case takes two names for one.
#ifndef HOST_UNICODE_NAMES_H_
#define HOST_UNICODE_NAMES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// The position (from 1) of the first byte of `text` that is not part of a
// well-formed UTF-8 sequence (no overlong forms, no surrogates, nothing above
// U+10FFFF); 0 when every byte is.
std::size_t FirstNonUtf8Byte(std::string_view text);

// `text` with the letter case of every character folded, so that two names
// that differ only in letter case (in any script: "Ärger" and "ärger",
// "ΣIGMA" and "σigma", a titlecase "ǅ" and "ǆ") have the same key. Each
// character becomes the lower case of its upper case, by the system's
// Unicode tables (the C.UTF-8 locale); where the system has no UTF-8 locale,
// every character beyond ASCII has one key, so that no two names that might
// be equal are told apart. Bytes that are not UTF-8 stay as they are. No
// normalisation: "é" as one character and as "e" and a combining accent keep
// different keys.
std::string CaseFoldKey(std::string_view text);

}  // namespace host

#endif  // HOST_UNICODE_NAMES_H_
