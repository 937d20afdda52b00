// REXXLIB: RexxLibRegister, RexxLibDeregister, DATECONV, CURSOR.
#include <array>
#include <string>

#include "host/date_conversion.h"
#include "host/packages.h"
#include "host/screen.h"
#include "platform/local_time.h"

namespace host {
namespace {

// Every function is registered before a program starts; "1" says they are there.
std::optional<std::string> RexxLibRegister(const Arguments& args) {
  if (args.size() != 0) return std::nullopt;
  return std::string("1");
}

std::optional<std::string> RexxLibDeregister(const Arguments& args) {
  if (args.size() != 0) return std::nullopt;
  return std::string("1");
}

// DATECONV(date [, in [, out]]), both forms 'N' when omitted.
std::optional<std::string> DateConvFunction(const Arguments& args) {
  if (args.size() < 1 || args.size() > 3 || !args.present(0)) return std::nullopt;
  auto format = [&](size_t index) -> std::optional<char> {
    if (!args.present(index)) return 'N';
    if (args[index].empty()) return std::nullopt;
    return args[index][0];  // REXX option style: the first letter counts
  };
  auto in = format(1);
  auto out = format(2);
  if (!in || !out) return std::nullopt;
  return DateConv(args[0], *in, *out, platform::CurrentLocalYear());
}

// CURSOR(): "row col", 1-based. CURSOR(row [, col]): moves there (column 1 when
// omitted) and gives "". A row or column that is not a whole number moves
// nothing: a program may pass a variable it never set.
std::optional<std::string> Cursor(const Arguments& args) {
  if (args.size() > 2) return std::nullopt;
  Screen& screen = Screen::Get();
  if (!args.present(0) && !args.present(1)) {
    const platform::CursorPosition position = screen.Cursor();
    return std::to_string(position.row) + " " + std::to_string(position.col);
  }
  auto row = args.present(0) ? ParseWholeNumber(args[0]) : std::nullopt;
  auto col = args.present(1) ? ParseWholeNumber(args[1]) : std::optional<long>(1);
  if (row && col) screen.MoveCursor({static_cast<int>(*row), static_cast<int>(*col)});
  return std::string();
}

constexpr std::array kRexxLib = {
    PackageFunction{"RexxLibRegister", FunctionHandler<RexxLibRegister>},
    PackageFunction{"RexxLibDeregister", FunctionHandler<RexxLibDeregister>},
    PackageFunction{"DATECONV", FunctionHandler<DateConvFunction>},
    PackageFunction{"CURSOR", FunctionHandler<Cursor>},
};

}  // namespace

std::span<const PackageFunction> RexxLibFunctions() { return kRexxLib; }

}  // namespace host
