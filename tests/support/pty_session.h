// Runs a program on a pseudo-terminal of a fixed size with a terminal emulator
// (libvterm) behind it, so that tests can check what a user would see on the
// screen and answer the program's terminal queries the way a real terminal does.
#ifndef TESTS_SUPPORT_PTY_SESSION_H_
#define TESTS_SUPPORT_PTY_SESSION_H_

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct PtyOptions {
  int rows = 25;
  int cols = 80;
  std::filesystem::path cwd;               // empty: the test's current directory
  std::map<std::string, std::string> env;  // added to a clean environment (PATH, HOME, TERM=xterm)
  bool answer_queries = true;         // false: a terminal that never answers (DSR, size reports)
  bool stdout_to_file = false;        // redirect the child's standard output to stdout_path
  std::filesystem::path stdout_path;  // where, when stdout_to_file
  // A window-size request (CSI 8 ; rows ; cols t) resizes both the pty (the
  // child sees the new size and gets SIGWINCH) and the emulator, as an xterm
  // that allows it does. false: requests are recorded and otherwise ignored.
  bool apply_resize = true;
  // >= 0: the pty's window size reports this many columns (0: a terminal that
  // cannot say its width) while the emulator keeps `cols`.
  int reported_cols = -1;
};

// One attribute-carrying cell of the emulated screen.
struct Cell {
  std::string text;  // the character in UTF-8, " " for an empty cell
  int fg = -1;       // palette index 0..15 (bright colours 8..15), -1 default
  int bg = -1;       // palette index 0..15, -1 default
  bool bold = false;
  // Colours are reported as the program chose them: SGR 1;32 gives fg 2 with
  // bold set, SGR 92 gives fg 10. intense_fg() folds both into 8..15, the
  // colour a terminal that shows bold as bright would use.
  int intense_fg() const { return (bold && fg >= 0 && fg < 8) ? fg + 8 : fg; }
};

class PtySession {
 public:
  // Starts argv[0] (a path) with the given arguments on a new pty whose
  // controlling terminal is that pty. Fails the calling test on error.
  PtySession(const std::vector<std::string>& argv, PtyOptions options = {});
  ~PtySession();  // kills the child if it is still running
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Feeds the child's output into the emulator until `text` appears somewhere
  // on the screen, or the timeout passes. Returns whether it appeared.
  bool WaitForText(const std::string& text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Feeds output until the child has exited; returns its wait status decoded:
  // the exit code, or 128 + signal number. -1 on timeout.
  int WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // Sends bytes as if typed (e.g. "\x03" for Ctrl+C, "\x1b[A" for cursor up).
  void Type(const std::string& bytes);
  // Sends a signal to the child's process group.
  void Signal(int signo);

  // The screen as the emulator shows it now.
  std::string RowText(int row) const;  // 0-based row, trailing blanks removed
  std::vector<std::string> ScreenLines() const;
  // The first row whose text holds `text`, or -1.
  int RowWith(std::string_view text) const;
  // Every row of the screen, each ended by '\n', for a failure message.
  std::string ScreenText() const;
  Cell CellAt(int row, int col) const;  // 0-based
  std::pair<int, int> Cursor() const;   // 0-based {row, col}
  int rows() const;
  int cols() const;

  // Every byte the child wrote to the terminal, in order.
  const std::string& RawOutput() const;
  // How many cursor-position queries (CSI 6n) the child sent.
  int CursorQueries() const;
  // The window-size requests (CSI 8 ; rows ; cols t) the child sent, as {rows, cols}.
  std::vector<std::pair<int, int>> ResizeRequests() const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_PTY_SESSION_H_
