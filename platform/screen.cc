#include "platform/screen.h"

#include <cstdio>

namespace platform {
namespace {

void FlushStandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace

Screen::Screen(Terminal& terminal, void (*flush_output)())
    : terminal_(terminal), flush_output_(flush_output) {
  Refresh();
}

Screen& Screen::Get() {
  // Never destroyed: the standard streams still report output to it while the
  // process ends, after static objects are gone.
  static Screen* const screen = new Screen(SystemTerminal(), FlushStandardStreams);
  return *screen;
}

void Screen::Refresh() {
  tracker_.SetSize(terminal_.Size().value_or(ScreenSize{0, 0}));
  tracker_.SetLineFeedReturns(terminal_.LineFeedReturns());
}

ScreenSize Screen::Size() {
  if (!terminal_.available()) return kDefaultScreenSize;
  return terminal_.Size().value_or(kDefaultScreenSize);
}

void Screen::Clear() {
  if (!terminal_.available()) return;
  flush_output_();
  terminal_.Write(ClearScreenSequence());
  Refresh();
  tracker_.Place({1, 1});
}

CursorPosition Screen::Cursor() {
  if (!terminal_.available()) return {1, 1};
  flush_output_();
  Refresh();
  if (tracker_.known()) return tracker_.position();
  if (answers_) {
    CursorPosition reply;
    switch (terminal_.QueryCursor(kReplyTimeout, &reply)) {
      case Terminal::QueryOutcome::kAnswered:
        tracker_.Place(reply);
        return tracker_.position();
      case Terminal::QueryOutcome::kNoAnswer:
        answers_ = false;
        break;
      case Terminal::QueryOutcome::kCannotAsk:
        break;  // asked again next time
    }
  }
  tracker_.Assume();
  return tracker_.position();
}

void Screen::MoveCursor(CursorPosition position) {
  if (!terminal_.available()) return;
  flush_output_();
  Refresh();
  // Clamped here as the terminal clamps, so that the tracked position agrees.
  tracker_.Place(position);
  terminal_.Write(MoveCursorSequence(tracker_.position()));
}

void Screen::ResetColours() {
  if (!terminal_.available()) return;
  flush_output_();
  if (!tracker_.colours_set()) return;
  terminal_.Write(ResetColoursSequence());
  tracker_.Feed(ResetColoursSequence());
}

void Screen::RequestSize(ScreenSize size) {
  if (!terminal_.available()) return;
  flush_output_();
  terminal_.Write(WindowSizeSequence(size));
  tracker_.Forget();
}

}  // namespace platform
