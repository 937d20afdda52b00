#include "platform/terminal.h"

namespace platform {

std::string ClearScreenSequence() { return "\x1b[H\x1b[2J"; }

std::string CursorQuerySequence() { return "\x1b[6n"; }

std::string MoveCursorSequence(CursorPosition position) {
  return "\x1b[" + std::to_string(position.row) + ";" + std::to_string(position.col) + "H";
}

std::string WindowSizeSequence(ScreenSize size) {
  return "\x1b[8;" + std::to_string(size.rows) + ";" + std::to_string(size.cols) + "t";
}

std::string ResetColoursSequence() { return "\x1b[0m"; }

}  // namespace platform
