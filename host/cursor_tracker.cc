#include "host/cursor_tracker.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

namespace host {
namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr size_t kMaxSequence = 64;

// Characters that terminals may show two columns wide (the East Asian wide
// and full-width blocks, emoji); only the terminal's own width table could
// tell for sure.
bool IsPossiblyWide(unsigned code) {
  constexpr std::pair<unsigned, unsigned> kRanges[] = {
      {0x1100, 0x115f}, {0x231a, 0x23ff},   {0x2600, 0x27bf},   {0x2e80, 0xa4cf},
      {0xac00, 0xd7a3}, {0xf900, 0xfaff},   {0xfe10, 0xfe6f},   {0xff00, 0xff60},
      {0xffe0, 0xffe6}, {0x1f000, 0x1faff}, {0x20000, 0x3fffd},
  };
  for (const auto& [first, last] : kRanges) {
    if (code >= first && code <= last) return true;
  }
  return false;
}

bool IsCombining(unsigned code) { return code >= 0x300 && code <= 0x36f; }

// The private modes, as "25;2004", that never move the cursor.
bool AllCursorNeutral(std::string_view modes) {
  if (modes.empty()) return false;
  while (true) {
    const size_t end = modes.find(';');
    const std::string_view field = modes.substr(0, end);
    int mode = 0;
    auto [ptr, error] = std::from_chars(field.data(), field.data() + field.size(), mode);
    if (field.empty() || error != std::errc{} || ptr != field.data() + field.size()) return false;
    const bool neutral =
        mode == 1 || mode == 12 || mode == 25 || (mode >= 1000 && mode <= 1006) || mode == 2004;
    if (!neutral) return false;
    if (end == std::string_view::npos) return true;
    modes.remove_prefix(end + 1);
  }
}

}  // namespace

void CursorTracker::SetSize(platform::ScreenSize size) {
  if (size == size_) return;
  size_ = size;
  known_ = false;
  wrap_pending_ = false;
  if (size_.rows > 0) row_ = std::min(row_, size_.rows);
  if (size_.cols > 0) col_ = std::min(col_, size_.cols);
}

void CursorTracker::Place(platform::CursorPosition position) {
  row_ = std::max(1, position.row);
  col_ = std::max(1, position.col);
  if (size_.rows > 0) row_ = std::min(row_, size_.rows);
  if (size_.cols > 0) col_ = std::min(col_, size_.cols);
  wrap_pending_ = false;
  known_ = true;
}

void CursorTracker::LineFeed() {
  if (size_.rows <= 0 || row_ < size_.rows) ++row_;
}

void CursorTracker::Print(int width) {
  if (width == 0) return;
  if (wrap_pending_) {
    col_ = 1;
    LineFeed();
    wrap_pending_ = false;
  }
  if (size_.cols > 0 && col_ >= size_.cols) {
    wrap_pending_ = true;
  } else {
    ++col_;
  }
}

void CursorTracker::Control(unsigned char c) {
  switch (c) {
    case '\r':
      col_ = 1;
      wrap_pending_ = false;
      break;
    case '\n':
      if (line_feed_returns_) col_ = 1;
      LineFeed();
      wrap_pending_ = false;
      break;
    case '\v':
    case '\f':
      LineFeed();
      wrap_pending_ = false;
      break;
    case '\b':
      if (wrap_pending_) {
        Forget();
      } else if (col_ > 1) {
        --col_;
      }
      break;
    case '\t':
      if (wrap_pending_) {
        Forget();
      } else {
        col_ = ((col_ - 1) / 8 + 1) * 8 + 1;
        if (size_.cols > 0) col_ = std::min(col_, size_.cols);
      }
      break;
    default:
      break;  // BEL, NUL, SO, SI and the rest move nothing
  }
}

void CursorTracker::EscapeFinal(unsigned char c) {
  switch (c) {
    case '[':
      csi_.clear();
      state_ = State::kCsi;
      return;
    case ']':
      string_ends_on_bel_ = true;
      state_ = State::kString;
      return;
    case 'P':
    case 'X':
    case '^':
    case '_':
      string_ends_on_bel_ = false;
      state_ = State::kString;
      return;
    case '(':
    case ')':
    case '*':
    case '+':
    case '-':
    case '.':
    case '/':
    case ' ':
      state_ = State::kEscapeArgument;  // a character-set choice: one more byte, no movement
      return;
    case '#':
      Forget();  // the screen alignment test moves the cursor home
      state_ = State::kEscapeArgument;
      return;
    case '=':
    case '>':
    case '7':  // saving the cursor moves nothing; restoring it (8) does
      state_ = State::kGround;
      return;
    default:
      Forget();
      state_ = State::kGround;
      return;
  }
}

void CursorTracker::CsiFinal(unsigned char c) {
  const bool is_private =
      !csi_.empty() && (csi_[0] == '?' || csi_[0] == '>' || csi_[0] == '<' || csi_[0] == '=');
  const bool has_intermediate =
      std::any_of(csi_.begin(), csi_.end(), [](char b) { return b >= 0x20 && b <= 0x2f; });
  if (has_intermediate) {
    Forget();
    return;
  }
  if (is_private) {
    // Showing or hiding the cursor, blinking, input reports and bracketed
    // paste leave it where it is; other private modes may not.
    if ((c == 'h' || c == 'l') && csi_[0] == '?' && AllCursorNeutral(csi_.substr(1))) return;
    Forget();
    return;
  }
  switch (c) {
    case 'm':  // colours and attributes
      colours_set_ = !(csi_.empty() || csi_ == "0");
      return;
    case 'n':  // status requests; the answer comes on input
    case 'c':  // device attributes request
      return;
    case 'J':
    case 'K':
    case 'X':
      // Erasing leaves the cursor where it is; whether it also cancels a
      // pending wrap differs between terminals.
      if (wrap_pending_) Forget();
      return;
    case 'H':
    case 'f': {
      int fields[2] = {1, 1};
      std::string_view rest(csi_);
      for (int i = 0; i < 2 && !rest.empty(); ++i) {
        size_t end = rest.find(';');
        std::string_view field = rest.substr(0, end);
        if (!field.empty()) {
          int value = 0;
          auto [ptr, error] = std::from_chars(field.data(), field.data() + field.size(), value);
          if (error != std::errc{} || ptr != field.data() + field.size()) {
            Forget();
            return;
          }
          fields[i] = value == 0 ? 1 : value;
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      }
      Place({fields[0], fields[1]});
      return;
    }
    default:
      Forget();
      return;
  }
}

void CursorTracker::Utf8(unsigned char c) {
  if (utf8_left_ > 0 && (c & 0xc0) == 0x80) {
    utf8_code_ = (utf8_code_ << 6) | (c & 0x3f);
    if (--utf8_left_ > 0) return;
    if (utf8_code_ >= 0x80 && utf8_code_ < 0xa0) {
      Forget();  // a C1 control written as UTF-8
    } else if (IsPossiblyWide(utf8_code_)) {
      Print(1);
      Forget();
    } else {
      Print(IsCombining(utf8_code_) ? 0 : 1);
    }
    return;
  }
  if (utf8_left_ > 0) {
    utf8_left_ = 0;
    Print(1);  // a sequence cut short shows as one replacement character
  }
  if (c >= 0xc2 && c <= 0xdf) {
    utf8_left_ = 1;
    utf8_code_ = c & 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    utf8_left_ = 2;
    utf8_code_ = c & 0x0f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    utf8_left_ = 3;
    utf8_code_ = c & 0x07;
  } else {
    Print(1);  // a stray byte shows as one replacement character
  }
}

// One state machine over every byte written to the terminal, kept whole on
// purpose so that a reader sees each state's answer to each byte in one place.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void CursorTracker::Feed(std::string_view bytes) {
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    switch (state_) {
      case State::kGround:
        if (c >= 0x80 || utf8_left_ > 0) {
          if (c < 0x80) {
            utf8_left_ = 0;
            Print(1);
          } else {
            Utf8(c);
            continue;
          }
        }
        if (c == kEsc) {
          state_ = State::kEscape;
        } else if (c < 0x20) {
          Control(c);
        } else if (c < 0x7f) {
          Print(1);
        }
        break;
      case State::kEscape:
        if (c == kEsc) break;
        if (c == 0x18 || c == 0x1a) {
          state_ = State::kGround;
        } else if (c < 0x20) {
          Control(c);
        } else {
          EscapeFinal(c);
        }
        break;
      case State::kEscapeArgument:
        state_ = State::kGround;
        break;
      case State::kCsi:
        if (c == kEsc) {
          state_ = State::kEscape;
        } else if (c == 0x18 || c == 0x1a) {
          state_ = State::kGround;
        } else if (c < 0x20) {
          Control(c);  // terminals act on controls inside a sequence
        } else if (c >= 0x40 && c <= 0x7e) {
          state_ = State::kGround;
          CsiFinal(c);
        } else if (csi_.size() < kMaxSequence) {
          csi_ += static_cast<char>(c);
        } else {
          state_ = State::kGround;
          Forget();
        }
        break;
      case State::kString:
        if (c == kEsc) {
          state_ = State::kStringEscape;
        } else if ((c == 0x07 && string_ends_on_bel_) || c == 0x18 || c == 0x1a) {
          state_ = State::kGround;
        }
        break;
      case State::kStringEscape:
        if (c == '\\') {
          state_ = State::kGround;
        } else if (c != kEsc) {
          state_ = State::kString;
        }
        break;
    }
  }
}

}  // namespace host
