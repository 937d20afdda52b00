#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "gtest/gtest.h"
#include "platform/processes.h"
#include "platform/text.h"
#include "tests/support/child_exec.h"

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd writable = {fd, POLLOUT, 0};
      poll(&writable, 1, 100);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

// Finds the control sequences a test wants to know about in the raw byte
// stream, one byte at a time, so that a sequence split across reads counts.
class SequenceScanner {
 public:
  enum class Found { kNothing, kCursorQuery, kResizeRequest };

  Found Feed(unsigned char byte) {
    switch (state_) {
      case State::kGround:
        if (byte == 0x1B) state_ = State::kEscape;
        return Found::kNothing;
      case State::kEscape:
        if (byte == '[') {
          state_ = State::kCsi;
          params_.clear();
        } else if (byte != 0x1B) {
          state_ = State::kGround;
        }
        return Found::kNothing;
      case State::kCsi:
        if (byte == 0x1B) {
          state_ = State::kEscape;
        } else if (byte == 0x18 || byte == 0x1A) {  // CAN, SUB abort a sequence
          state_ = State::kGround;
        } else if (byte >= 0x20 && byte <= 0x3F) {
          if (params_.size() < 64) params_.push_back(static_cast<char>(byte));
        } else if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::kGround;
          return Finish(static_cast<char>(byte));
        }
        return Found::kNothing;
    }
    return Found::kNothing;
  }

  std::pair<int, int> last_resize() const { return last_resize_; }

 private:
  enum class State { kGround, kEscape, kCsi };

  Found Finish(char final_byte) {
    if (final_byte == 'n' && params_ == "6") return Found::kCursorQuery;
    if (final_byte == 't') {
      int op = 0, rows = 0, cols = 0;
      char tail = 0;
      if (std::sscanf(params_.c_str(), "%d;%d;%d%c", &op, &rows, &cols, &tail) == 3 && op == 8) {
        last_resize_ = {rows, cols};
        return Found::kResizeRequest;
      }
    }
    return Found::kNothing;
  }

  State state_ = State::kGround;
  std::string params_;
  std::pair<int, int> last_resize_;
};

}  // namespace

struct PtySession::Impl {
  PtyOptions options;
  int master = -1;
  pid_t pid = -1;
  bool exited = false;   // reaped
  bool drained = false;  // reaped and every byte read
  int exit_code = -1;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int rows = 0;
  int cols = 0;
  std::string raw;
  int cursor_queries = 0;
  std::vector<std::pair<int, int>> resize_requests;
  SequenceScanner scanner;

  static void OnEmulatorOutput(const char* bytes, size_t len, void* user) {
    auto* self = static_cast<Impl*>(user);
    // The emulator's replies (cursor reports, device attributes) go back to
    // the program as a terminal's would, unless this terminal stays mute.
    if (self->options.answer_queries && self->master >= 0) WriteAll(self->master, bytes, len);
  }

  void SetPtySize(int new_rows, int new_cols) {
    struct winsize size = {};
    size.ws_row = static_cast<unsigned short>(new_rows);
    size.ws_col =
        static_cast<unsigned short>(options.reported_cols >= 0 ? options.reported_cols : new_cols);
    ioctl(master, TIOCSWINSZ, &size);
  }

  void Resize(int new_rows, int new_cols) {
    if (new_rows <= 0 || new_cols <= 0) return;
    rows = new_rows;
    cols = new_cols;
    vterm_set_size(vt, rows, cols);
    SetPtySize(rows, cols);
  }

  // Feeds one chunk of the child's output to the emulator, stopping after a
  // resize request to apply it exactly where the child asked for it.
  void Consume(const char* bytes, size_t size) {
    raw.append(bytes, size);
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
      SequenceScanner::Found found = scanner.Feed(static_cast<unsigned char>(bytes[i]));
      if (found == SequenceScanner::Found::kCursorQuery) {
        ++cursor_queries;
      } else if (found == SequenceScanner::Found::kResizeRequest) {
        resize_requests.push_back(scanner.last_resize());
        vterm_input_write(vt, bytes + start, i + 1 - start);
        start = i + 1;
        if (options.apply_resize) Resize(scanner.last_resize().first, scanner.last_resize().second);
      }
    }
    if (start < size) vterm_input_write(vt, bytes + start, size - start);
  }

  void Reap(bool block) {
    if (exited || pid < 0) return;
    int status = 0;
    if (waitpid(pid, &status, block ? 0 : WNOHANG) == pid) {
      exited = true;
      exit_code = platform::DecodeWaitStatus(status);
    }
  }

  // Reads and emulates output until `done()` holds or the deadline passes.
  // Returns done()'s last answer.
  bool Pump(Clock::time_point deadline, const std::function<bool()>& done) {
    // After the child's exit the pty gives EIO once every holder of the
    // slave has closed it; a descendant that keeps it open but stays silent
    // this long ends the draining.
    constexpr auto kDrainQuiet = std::chrono::milliseconds(200);
    Clock::time_point quiet_until = Clock::time_point::max();
    char buffer[65536];
    while (true) {
      if (done()) return true;
      if (drained) return false;
      Clock::time_point now = Clock::now();
      if (now >= deadline) return false;
      if (!exited) {
        Reap(false);
        if (exited) quiet_until = now + kDrainQuiet;
      }
      if (exited && now >= quiet_until) {
        drained = true;
        continue;
      }
      Clock::time_point until = std::min(deadline, quiet_until);
      long long wait_ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
      // Look at the child now and then: its exit does not wake the poll
      // while a descendant keeps the pty open.
      pollfd readable = {master, POLLIN, 0};
      int ready = poll(&readable, 1, static_cast<int>(std::clamp(wait_ms + 1, 1LL, 20LL)));
      if (ready < 0 && errno != EINTR) {
        ADD_FAILURE() << "poll on pty: " << std::strerror(errno);
        return done();
      }
      if (ready <= 0) continue;
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        Consume(buffer, static_cast<size_t>(n));
        if (exited) quiet_until = Clock::now() + kDrainQuiet;
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // EIO: nobody holds the slave side any more.
        Reap(true);
        drained = true;
      }
    }
  }

  bool ScreenHas(const std::string& text) const {
    for (int row = 0; row < rows; ++row) {
      if (RowText(row).find(text) != std::string::npos) return true;
    }
    return false;
  }

  VTermScreenCell RawCell(int row, int col) const {
    VTermScreenCell cell = {};
    VTermPos pos = {row, col};
    vterm_screen_get_cell(screen, pos, &cell);
    return cell;
  }

  std::string RowText(int row) const {
    std::string text;
    if (row < 0 || row >= rows) return text;
    for (int col = 0; col < cols; ++col) {
      VTermScreenCell cell = RawCell(row, col);
      if (cell.chars[0] == 0xFFFFFFFFu) continue;  // right half of a wide character
      if (cell.chars[0] == 0) {
        text.push_back(' ');
        continue;
      }
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        platform::AppendUtf8(cell.chars[i], &text);
      }
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  int PaletteIndex(VTermColor color, bool foreground) const {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) {
      return -1;
    }
    if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
    // A direct colour: name it by the palette entry it equals, if any.
    VTermState* state = vterm_obtain_state(vt);
    for (int index = 0; index < 16; ++index) {
      VTermColor entry;
      vterm_state_get_palette_color(state, index, &entry);
      vterm_state_convert_color_to_rgb(state, &entry);
      if (entry.rgb.red == color.rgb.red && entry.rgb.green == color.rgb.green &&
          entry.rgb.blue == color.rgb.blue) {
        return index;
      }
    }
    return -1;
  }
};

PtySession::PtySession(const std::vector<std::string>& argv, PtyOptions options) : impl_(new Impl) {
  impl_->options = std::move(options);
  const PtyOptions& opts = impl_->options;
  impl_->rows = opts.rows;
  impl_->cols = opts.cols;
  impl_->vt = vterm_new(opts.rows, opts.cols);
  vterm_set_utf8(impl_->vt, 1);
  vterm_output_set_callback(impl_->vt, &Impl::OnEmulatorOutput, impl_);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  vterm_screen_reset(impl_->screen, 1);

  ExecImage image(argv,
                  {{"PATH", kChildPath}, {"HOME", "/tmp"}, {"TERM", "xterm"}, {"LANG", "C.UTF-8"}},
                  opts.env);
  const std::string cwd = opts.cwd.string();
  const std::string stdout_path = opts.stdout_to_file ? opts.stdout_path.string() : std::string();
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(opts.rows);
  size.ws_col =
      static_cast<unsigned short>(opts.reported_cols >= 0 ? opts.reported_cols : opts.cols);

  // forkpty gives the child a session of its own with the pty's slave as
  // controlling terminal and as fds 0, 1 and 2.
  pid_t pid = forkpty(&impl_->master, nullptr, nullptr, &size);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    impl_->drained = impl_->exited = true;
    return;
  }
  if (pid == 0) {
    ExecImage::ResetSignals();
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) image.FailExec(errno);
    if (!stdout_path.empty()) {
      int fd = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) image.FailExec(errno);
    }
    execve(image.program(), image.argv(), image.envp());
    image.FailExec(errno);
  }
  impl_->pid = pid;
  fcntl(impl_->master, F_SETFD, FD_CLOEXEC);
  fcntl(impl_->master, F_SETFL, fcntl(impl_->master, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  if (impl_->pid > 0 && !impl_->exited) {
    kill(-impl_->pid, SIGKILL);
    kill(impl_->pid, SIGKILL);
    impl_->Reap(true);
  }
  if (impl_->master >= 0) close(impl_->master);
  impl_->master = -1;
  if (impl_->vt != nullptr) vterm_free(impl_->vt);
  delete impl_;
}

bool PtySession::WaitForText(const std::string& text, std::chrono::milliseconds timeout) {
  return impl_->Pump(Clock::now() + timeout, [&] { return impl_->ScreenHas(text); });
}

int PtySession::WaitExit(std::chrono::milliseconds timeout) {
  impl_->Pump(Clock::now() + timeout, [&] { return impl_->drained; });
  return impl_->exited ? impl_->exit_code : -1;
}

void PtySession::Type(const std::string& bytes) {
  if (impl_->master < 0 || !WriteAll(impl_->master, bytes.data(), bytes.size())) {
    ADD_FAILURE() << "cannot type into the pty: " << std::strerror(errno);
  }
}

void PtySession::Signal(int signo) {
  if (impl_->pid > 0 && !impl_->exited) {
    if (kill(-impl_->pid, signo) != 0) kill(impl_->pid, signo);
  }
}

std::string PtySession::RowText(int row) const { return impl_->RowText(row); }

int PtySession::RowWith(std::string_view text) const {
  for (int row = 0; row < impl_->rows; ++row) {
    if (impl_->RowText(row).find(text) != std::string::npos) return row;
  }
  return -1;
}

std::string PtySession::ScreenText() const {
  std::string text;
  for (const std::string& line : ScreenLines()) text += line + "\n";
  return text;
}

std::vector<std::string> PtySession::ScreenLines() const {
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(impl_->rows));
  for (int row = 0; row < impl_->rows; ++row) lines.push_back(impl_->RowText(row));
  return lines;
}

Cell PtySession::CellAt(int row, int col) const {
  Cell result;
  if (row < 0 || row >= impl_->rows || col < 0 || col >= impl_->cols) return result;
  VTermScreenCell cell = impl_->RawCell(row, col);
  if (cell.chars[0] == 0) {
    result.text.push_back(' ');
  } else if (cell.chars[0] != 0xFFFFFFFFu) {  // the right half of a wide character stays ""
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      platform::AppendUtf8(cell.chars[i], &result.text);
    }
  }
  result.fg = impl_->PaletteIndex(cell.fg, true);
  result.bg = impl_->PaletteIndex(cell.bg, false);
  result.bold = cell.attrs.bold != 0;
  return result;
}

std::pair<int, int> PtySession::Cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return {pos.row, pos.col};
}

int PtySession::rows() const { return impl_->rows; }
int PtySession::cols() const { return impl_->cols; }
const std::string& PtySession::RawOutput() const { return impl_->raw; }
int PtySession::CursorQueries() const { return impl_->cursor_queries; }
std::vector<std::pair<int, int>> PtySession::ResizeRequests() const {
  return impl_->resize_requests;
}

}  // namespace testing_support
