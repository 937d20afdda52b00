#include "launcher/console.h"

#include <cstdio>
#include <string>

#include "launcher/key_sequence.h"
#include "platform/signals.h"
#include "platform/tty.h"

namespace launcher {
namespace {

using namespace std::chrono_literals;

// How long a terminal may take between the bytes of one escape sequence; an
// ESC with nothing after it for this long is the Esc key itself.
constexpr auto kSequenceGap = 50ms;

// Shared by every call: the scan code still to deliver, and bytes read from
// the terminal that belong to later keystrokes.
int g_pending_code = 0;
std::string g_unread;

class RealConsole : public Console {
 public:
  void WriteLine(std::string_view text) override { launcher::WriteLine(text); }
  void WriteScreenChar(char c) override { launcher::WriteScreenChar(c); }
  int ReadKey() override { return launcher::ReadKey(); }
  int AskKey(std::string_view prompt) override {
    // The terminal takes single keys before the prompt shows, so that a key
    // typed as it appears is read as that key, not echoed or made a signal
    // by the terminal's line editing.
    const platform::KeyWait wait;
    launcher::WriteLine(prompt);
    std::fflush(stdout);
    return launcher::ReadKey();
  }
};

// Appends what the terminal has within `timeout`; false on none.
bool ReadMore(const platform::KeyWait& wait, std::chrono::milliseconds timeout) {
  char buffer[64];
  int n = wait.Read(buffer, sizeof buffer, timeout);
  if (n <= 0) return false;
  g_unread.append(buffer, static_cast<size_t>(n));
  return true;
}

}  // namespace

void WriteLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

void WriteScreenChar(char c) { platform::Tty::Get().Write(std::string_view(&c, 1)); }

int ReadKey() {
  if (g_pending_code != 0) {
    int code = g_pending_code;
    g_pending_code = 0;
    return code;
  }
  const platform::KeyWait wait;
  if (!wait.available()) return -1;
  if (g_unread.empty() && !ReadMore(wait, -1ms)) return -1;
  for (;;) {
    KeyParse key = ParseKey(g_unread);
    if (key.status == KeyParse::Status::kNeedMore) {
      if (ReadMore(wait, kSequenceGap)) continue;
      key.status = KeyParse::Status::kNotOurs;
    }
    if (key.status == KeyParse::Status::kNotOurs) {
      // ESC on its own, or ESC before bytes that are keys of their own.
      key = {KeyParse::Status::kParsed, 1, kEscape, 0};
    }
    g_unread.erase(0, key.length);
    g_pending_code = key.scan;
    return key.code;
  }
}

Console& SystemConsole() {
  static RealConsole console;
  return console;
}

}  // namespace launcher
