// The text screen as SysCls, SysTextScreenSize, CURSOR and the MODE command see
// it: the terminal behind /dev/tty plus a tracked cursor position, so that
// reading the cursor seldom needs a round trip to the terminal.
//
// The position is asked of the terminal only when it is not known: before the
// first clear or move, after output that could not be followed, after another
// program had the terminal. A terminal that does not answer costs one timeout;
// from then on the position is tracked from where it was assumed.
#ifndef HOST_SCREEN_H_
#define HOST_SCREEN_H_

#include <chrono>
#include <string_view>

#include "host/cursor_tracker.h"
#include "platform/terminal.h"

namespace host {

class Screen {
 public:
  // How long a terminal gets to answer a cursor query.
  static constexpr std::chrono::milliseconds kReplyTimeout{400};

  // `flush_output` writes out what the process's own output streams still
  // buffer, so that it reaches the terminal before the cursor is read or moved.
  Screen(platform::Terminal& terminal, void (*flush_output)());

  // The screen of this process: the system terminal, standard output and error.
  static Screen& Get();
  // The same screen when Get() has already made it, else nullptr: a process
  // that never drew on the terminal has no colours to switch off at its end,
  // and need not open the terminal then.
  static Screen* IfMade();

  bool available() const { return terminal_.available(); }
  // Rows and columns as the terminal reports them; kDefaultScreenSize without one.
  platform::ScreenSize Size();
  // Clears the screen and puts the cursor top left.
  void Clear();
  // The cursor's position, 1-based; {1, 1} without a terminal.
  platform::CursorPosition Cursor();
  // Moves the cursor, clamped to the screen; nothing without a terminal.
  void MoveCursor(platform::CursorPosition position);
  // Asks the terminal to take this window size.
  void RequestSize(platform::ScreenSize size);
  // When the output left colours or attributes switched on, switches them
  // off, so that the shell's prompt after the program is not coloured.
  void ResetColours();

  // Bytes that the process wrote to the terminal through its own streams.
  void NoteOutput(std::string_view bytes) { tracker_.Feed(bytes); }
  // Something else wrote to the terminal (a command run from the program),
  // and may have resized it or set its mode.
  void NoteForeignOutput() {
    tracker_.Forget();
    stale_ = true;
  }

 private:
  void Refresh();

  platform::Terminal& terminal_;
  void (*flush_output_)();
  CursorTracker tracker_;
  bool answers_ = true;  // false once a query went unanswered
  bool stale_ = true;    // the size and mode are read again at the next Refresh
};

}  // namespace host

#endif  // HOST_SCREEN_H_
