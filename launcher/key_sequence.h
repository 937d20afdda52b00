// Turns what a terminal sends for one keystroke into the key codes of a PC
// keyboard: a cursor or function key arrives as an escape sequence and is
// delivered as 0xE0 followed by the key's scan code.
#ifndef LAUNCHER_KEY_SEQUENCE_H_
#define LAUNCHER_KEY_SEQUENCE_H_

#include <cstddef>
#include <string_view>

namespace launcher {

inline constexpr int kExtendedKeyPrefix = 0xE0;
inline constexpr int kEscape = 0x1B;

struct KeyParse {
  enum class Status {
    kParsed,    // `length` bytes make one key (code, and scan when extended)
    kNeedMore,  // a known sequence may still follow: wait briefly for more
    kNotOurs,   // starts with ESC but is no key sequence we know
  };
  Status status = Status::kNotOurs;
  size_t length = 0;
  int code = 0;  // the character code; kExtendedKeyPrefix for an extended key
  int scan = 0;  // the scan code of an extended key, 0 otherwise
};

// Parses the key at the start of `input` (not empty). A byte other than ESC
// is a key by itself. ESC followed by a cursor or function key sequence
// (CSI or SS3 forms, with or without modifier parameters, and the Linux
// console's F1-F5) is an extended key; a complete CSI sequence of another key
// is one keystroke of code ESC that swallows the sequence.
KeyParse ParseKey(std::string_view input);

}  // namespace launcher

#endif  // LAUNCHER_KEY_SEQUENCE_H_
