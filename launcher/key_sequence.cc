#include "launcher/key_sequence.h"

namespace launcher {
namespace {

struct FinalKey {
  char final;
  int scan;
};

// CSI or SS3 sequences that end in a letter: ESC [ A, ESC O A, ESC [ 1 ; 5 A.
constexpr FinalKey kLetterKeys[] = {
    {'A', 0x48}, {'B', 0x50}, {'C', 0x4D}, {'D', 0x4B}, {'H', 0x47},
    {'F', 0x4F}, {'P', 0x3B}, {'Q', 0x3C}, {'R', 0x3D}, {'S', 0x3E},
};

struct NumberKey {
  int number;
  int scan;
};

// CSI n ~ sequences (VT220 and xterm).
constexpr NumberKey kTildeKeys[] = {
    {1, 0x47},  {7, 0x47},  {4, 0x4F},  {8, 0x4F},  {2, 0x52},  {3, 0x53},  {5, 0x49},
    {6, 0x51},  {11, 0x3B}, {12, 0x3C}, {13, 0x3D}, {14, 0x3E}, {15, 0x3F}, {17, 0x40},
    {18, 0x41}, {19, 0x42}, {20, 0x43}, {21, 0x44}, {23, 0x85}, {24, 0x86},
};

KeyParse Extended(size_t length, int scan) {
  return {KeyParse::Status::kParsed, length, kExtendedKeyPrefix, scan};
}

KeyParse NeedMore() { return {KeyParse::Status::kNeedMore, 0, 0, 0}; }
KeyParse NotOurs() { return {KeyParse::Status::kNotOurs, 0, 0, 0}; }

int LetterScan(char final) {
  for (const FinalKey& key : kLetterKeys) {
    if (key.final == final) return key.scan;
  }
  return 0;
}

KeyParse ParseSs3(std::string_view input) {
  // ESC O already seen.
  if (input.size() < 3) return NeedMore();
  int scan = LetterScan(input[2]);
  if (scan == 0) return NotOurs();
  return Extended(3, scan);
}

KeyParse ParseCsi(std::string_view input) {
  // ESC [ already seen. The Linux console sends F1-F5 as ESC [ [ A..E.
  if (input.size() < 3) return NeedMore();
  if (input[2] == '[') {
    if (input.size() < 4) return NeedMore();
    if (input[3] >= 'A' && input[3] <= 'E') return Extended(4, 0x3B + (input[3] - 'A'));
    return NotOurs();
  }
  // Parameter bytes (digits and ';'), then one final byte.
  size_t at = 2;
  int first_number = -1;
  int number = 0;
  bool in_first = true;
  while (at < input.size()) {
    char c = input[at];
    if (c >= '0' && c <= '9') {
      if (in_first && number < 1000) number = number * 10 + (c - '0');
    } else if (c == ';') {
      if (in_first) first_number = number;
      in_first = false;
    } else {
      break;
    }
    ++at;
  }
  if (at == input.size()) {
    // Sequences are short; a run of parameters this long is no key.
    return at > 16 ? NotOurs() : NeedMore();
  }
  if (in_first) first_number = (at > 2) ? number : -1;
  const char final = input[at];
  const size_t length = at + 1;
  if (final < 0x40 || final > 0x7E) return NotOurs();
  if (final == '~') {
    for (const NumberKey& key : kTildeKeys) {
      if (key.number == first_number) return Extended(length, key.scan);
    }
  } else if (int scan = LetterScan(final); scan != 0 && first_number <= 1) {
    return Extended(length, scan);
  }
  // A complete sequence of some other key: one keystroke, nothing to deliver
  // but the ESC it began with.
  return {KeyParse::Status::kParsed, length, kEscape, 0};
}

}  // namespace

KeyParse ParseKey(std::string_view input) {
  if (input.empty()) return NeedMore();
  const auto first = static_cast<unsigned char>(input[0]);
  if (first != kEscape) return {KeyParse::Status::kParsed, 1, first, 0};
  if (input.size() < 2) return NeedMore();
  if (input[1] == '[') return ParseCsi(input);
  if (input[1] == 'O') return ParseSs3(input);
  return NotOurs();
}

}  // namespace launcher
