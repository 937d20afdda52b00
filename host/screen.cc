#include "host/screen.h"

#include <atomic>
#include <cstdio>
#include <optional>

namespace host {
namespace {

void FlushStandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
}

// Set once, when Get() makes the screen; a program's threads may ask.
std::atomic<Screen*> made_screen{nullptr};

}  // namespace

Screen::Screen(platform::Terminal& terminal, void (*flush_output)())
    : terminal_(terminal), flush_output_(flush_output) {
  Refresh();
}

Screen& Screen::Get() {
  // Never destroyed: the standard streams still report output to it while the
  // process ends, after static objects are gone.
  static Screen* const screen = [] {
    auto* made = new Screen(platform::SystemTerminal(), FlushStandardStreams);
    made_screen.store(made);
    return made;
  }();
  return *screen;
}

Screen* Screen::IfMade() { return made_screen.load(); }

void Screen::Refresh() {
  // Asked again only from time to time: a progress loop moves the cursor
  // for every line, and two system calls each time cost as much as writing
  // the line.
  const bool changed = terminal_.MayHaveChanged();
  if (!changed && !stale_) return;
  stale_ = false;
  tracker_.SetSize(terminal_.Size().value_or(platform::ScreenSize{0, 0}));
  tracker_.SetLineFeedReturns(terminal_.LineFeedReturns());
}

platform::ScreenSize Screen::Size() {
  if (!terminal_.available()) return platform::kDefaultScreenSize;
  const std::optional<platform::ScreenSize> size = terminal_.Size();
  // What the program learns here, the tracking knows too: a move right
  // after it is clamped to this size.
  tracker_.SetSize(size.value_or(platform::ScreenSize{0, 0}));
  return size.value_or(platform::kDefaultScreenSize);
}

void Screen::Clear() {
  if (!terminal_.available()) return;
  flush_output_();
  terminal_.Write(platform::ClearScreenSequence());
  Refresh();
  tracker_.Place({1, 1});
}

platform::CursorPosition Screen::Cursor() {
  if (!terminal_.available()) return {1, 1};
  flush_output_();
  Refresh();
  if (tracker_.known()) return tracker_.position();
  if (answers_) {
    platform::CursorPosition reply;
    switch (terminal_.QueryCursor(kReplyTimeout, &reply)) {
      case platform::Terminal::QueryOutcome::kAnswered:
        tracker_.Place(reply);
        return tracker_.position();
      case platform::Terminal::QueryOutcome::kNoAnswer:
        answers_ = false;
        break;
      case platform::Terminal::QueryOutcome::kCannotAsk:
        break;  // asked again next time
    }
  }
  tracker_.Assume();
  return tracker_.position();
}

void Screen::MoveCursor(platform::CursorPosition position) {
  if (!terminal_.available()) return;
  flush_output_();
  Refresh();
  // Clamped here as the terminal clamps, so that the tracked position agrees.
  tracker_.Place(position);
  terminal_.Write(platform::MoveCursorSequence(tracker_.position()));
}

void Screen::ResetColours() {
  if (!terminal_.available()) return;
  flush_output_();
  if (!tracker_.colours_set()) return;
  terminal_.Write(platform::ResetColoursSequence());
  tracker_.Feed(platform::ResetColoursSequence());
}

void Screen::RequestSize(platform::ScreenSize size) {
  if (!terminal_.available()) return;
  flush_output_();
  terminal_.Write(platform::WindowSizeSequence(size));
  // The size is read again soon after: the request has to be on its way.
  terminal_.Flush();
  tracker_.Forget();
  stale_ = true;
}

}  // namespace host
