// The tracker is checked against a terminal emulator: for each case the same
// bytes go to both, and wherever the tracker claims to know the position it
// must be the emulator's.
#include "host/cursor_tracker.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <string>

namespace host {
namespace {

class Emulator {
 public:
  Emulator(int rows, int cols) : vt_(vterm_new(rows, cols), vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    state_ = vterm_obtain_state(vt_.get());
    vterm_state_reset(state_, 1);
  }
  void Write(const std::string& bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }
  platform::CursorPosition Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    return {pos.row + 1, pos.col + 1};
  }

 private:
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermState* state_;
};

// LF as the terminal gets it from a driver that maps NL to CR NL.
std::string Cooked(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  bool known_after;  // whether the tracker should still claim to know
};

TEST(CursorTrackerTest, AgreesWithTheEmulator) {
  const std::string esc = "\x1b";
  const Case cases[] = {
      {"text", "hello", true},
      {"lines", "one\ntwo\nthree", true},
      {"carriage return", "abcdef\rxy", true},
      {"crlf and lone cr lines", "a\r\n\r\r\nb", true},
      {"colours", esc + "[1;32;40mgreen" + esc + "[0m\n" + esc + "[1;33;41mx", true},
      {"fills the last column", std::string(80, 'x'), true},
      {"wraps", std::string(85, 'x'), true},
      {"full line then newline", std::string(80, 'x') + "\nz", true},
      {"full line then cr", std::string(80, 'x') + "\rz", true},
      {"scrolls at the bottom", std::string(40, '\n') + "ab", true},
      {"wraps on the bottom row", std::string(30, '\n') + std::string(170, 'y'), true},
      {"backspace", "abc\b\bZ", true},
      {"backspace at column 1", "\b\bq", true},
      {"tabs", "a\tb\t\tc", true},
      {"tab to the end", std::string(75, 'x') + "\t\tq", true},
      {"absolute move", "text" + esc + "[10;20Hmore", true},
      {"move home", "text" + esc + "[H", true},
      {"move clamped", esc + "[99;200H", true},
      {"move with one field", esc + "[7Hz", true},
      {"erase display", "abc" + esc + "[2J" + "d", true},
      {"erase line", "abc" + esc + "[K", true},
      {"hide and show cursor", esc + "[?25lab" + esc + "[?25h", true},
      {"title", esc + "]0;a title\x07" + "ab", true},
      {"title ended by ST", esc + "]2;t" + esc + "\\" + "cd", true},
      {"charset", esc + "(Bab", true},
      {"utf-8 two bytes", "\xc3\xa4\xc3\xb6x", true},
      {"utf-8 three bytes",
       "\xe2\x82\xac"
       "5",
       true},
      {"combining mark", "e\xcc\x81x", true},
      {"relative move", "abc" + esc + "[2D", false},
      {"cursor up", "\n\n" + esc + "[A", false},
      {"reverse index", esc + "M", false},
      {"reset", "abc" + esc + "c", false},
      {"wide character", "\xe4\xb8\xad", false},
      {"insert mode", esc + "[4h", false},
  };
  for (const Case& c : cases) {
    Emulator emulator(25, 80);
    CursorTracker tracker;
    tracker.SetSize({25, 80});
    tracker.Place({1, 1});
    emulator.Write(Cooked(c.bytes));
    tracker.Feed(c.bytes);
    EXPECT_EQ(tracker.known(), c.known_after) << c.name;
    if (tracker.known()) {
      EXPECT_EQ(tracker.position(), emulator.Cursor()) << c.name;
    }
  }
}

TEST(CursorTrackerTest, SequencesSplitAcrossWrites) {
  const std::string bytes = "\x1b[1;33;41mtitle\x1b[1;32;40m\n\x1b[5;9Hab\xc3\xa4x";
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    Emulator emulator(25, 80);
    CursorTracker tracker;
    tracker.SetSize({25, 80});
    tracker.Place({1, 1});
    emulator.Write(Cooked(bytes));
    tracker.Feed(bytes.substr(0, cut));
    tracker.Feed(bytes.substr(cut));
    ASSERT_TRUE(tracker.known()) << cut;
    EXPECT_EQ(tracker.position(), emulator.Cursor()) << cut;
  }
}

TEST(CursorTrackerTest, LineFeedWithoutCarriageReturn) {
  Emulator emulator(25, 80);
  CursorTracker tracker;
  tracker.SetSize({25, 80});
  tracker.SetLineFeedReturns(false);
  tracker.Place({3, 1});
  emulator.Write("\x1b[3;1Habc\ndef\n");  // the driver passes LF on unchanged
  tracker.Feed("abc\ndef\n");
  EXPECT_EQ(tracker.position(), emulator.Cursor());
  EXPECT_EQ(tracker.position(), (platform::CursorPosition{5, 7}));
}

TEST(CursorTrackerTest, ProgressLineLoopStaysOnItsRow) {
  // The shape of a progress display: write a line, go back to its start.
  CursorTracker tracker;
  tracker.SetSize({25, 80});
  tracker.Place({7, 1});
  for (int k = 1; k <= 1000; ++k) {
    tracker.Feed(" Converting PMMail file  ABCDEFG.MSG, No.  " + std::to_string(k) + "\n");
    ASSERT_EQ(tracker.position(), (platform::CursorPosition{8, 1}));
    tracker.Feed("\x1b[7;1H");
    ASSERT_EQ(tracker.position(), (platform::CursorPosition{7, 1}));
  }
  EXPECT_TRUE(tracker.known());
}

TEST(CursorTrackerTest, SizeChangeForgetsAndUnknownWidthNeverWraps) {
  CursorTracker tracker;
  tracker.SetSize({25, 80});
  tracker.Place({25, 80});
  tracker.SetSize({25, 80});
  EXPECT_TRUE(tracker.known());
  tracker.SetSize({32, 80});
  EXPECT_FALSE(tracker.known());
  tracker.Assume();
  EXPECT_EQ(tracker.position(), (platform::CursorPosition{25, 80}));

  tracker.SetSize({25, 0});
  tracker.Place({1, 1});
  tracker.Feed(std::string(200, 'x'));
  EXPECT_EQ(tracker.position(), (platform::CursorPosition{1, 201}));
}

}  // namespace
}  // namespace host
