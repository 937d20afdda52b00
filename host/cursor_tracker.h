// Follows where a terminal's cursor goes as bytes are written to it, so that the
// position can be told without asking the terminal (a round trip, over a
// network when the terminal is remote).
//
// It models an xterm-like terminal with automatic margins: a printable
// character advances one column; writing in the last column leaves the cursor
// there with a wrap pending, and the next printable character goes to the
// start of the following row; the bottom row scrolls. CR, LF (with or without
// the driver's CR), BS and TAB move as they do there; colour and erase
// sequences move nothing; CSI row;col H places the cursor. Anything it cannot
// follow (other cursor movement, modes, resets, characters that may be two
// columns wide) makes the position unknown until it is placed again.
#ifndef HOST_CURSOR_TRACKER_H_
#define HOST_CURSOR_TRACKER_H_

#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace host {

class CursorTracker {
 public:
  // A size field of 0 (the terminal cannot say) is taken as unlimited.
  // A change of size makes the position unknown: terminals differ in where
  // they leave the cursor when the window changes.
  void SetSize(platform::ScreenSize size);
  // Whether LF also returns the carriage (the terminal driver's CR LF mapping).
  void SetLineFeedReturns(bool returns) { line_feed_returns_ = returns; }

  // The cursor is known to be at `position` (clamped to the screen).
  void Place(platform::CursorPosition position);
  // Takes the last tracked position (1,1 at first) as known, for a terminal
  // that cannot be asked.
  void Assume() { known_ = true; }
  void Forget() { known_ = false; }

  bool known() const { return known_; }
  // The tracked position, 1-based. With a wrap pending the column is the last
  // one, as the terminal itself reports it.
  platform::CursorPosition position() const { return {row_, col_}; }

  // Bytes that reached the terminal, in order; sequences may be split
  // anywhere between calls.
  void Feed(std::string_view bytes);

  // True when the last colour or attribute sequence written was not a reset.
  bool colours_set() const { return colours_set_; }

 private:
  enum class State { kGround, kEscape, kCsi, kEscapeArgument, kString, kStringEscape };

  void Control(unsigned char c);
  void Print(int width);
  void LineFeed();
  void EscapeFinal(unsigned char c);
  void CsiFinal(unsigned char c);
  void Utf8(unsigned char c);

  platform::ScreenSize size_{0, 0};
  bool line_feed_returns_ = true;
  bool known_ = false;
  int row_ = 1;
  int col_ = 1;
  bool wrap_pending_ = false;
  bool colours_set_ = false;

  State state_ = State::kGround;
  std::string csi_;  // parameter and intermediate bytes of the sequence being read
  bool string_ends_on_bel_ = false;
  unsigned utf8_left_ = 0;  // continuation bytes still to come
  unsigned utf8_code_ = 0;
};

}  // namespace host

#endif  // HOST_CURSOR_TRACKER_H_
