// REXXUTIL: SysLoadFuncs, SysDropFuncs, SysTextScreenSize, SysCls, SysFileTree.
#include <array>
#include <string>

#include "platform/packages.h"
#include "platform/rexxutil.h"
#include "platform/screen.h"

namespace platform {
namespace {

// Every function is registered before a program starts, so loading is done.
std::optional<std::string> SysLoadFuncs(const Arguments& args) {
  if (args.size() != 0) return std::nullopt;
  return std::string();
}

// Kept registered: a program that drops them is probably about to load them again.
std::optional<std::string> SysDropFuncs(const Arguments& args) {
  if (args.size() != 0) return std::nullopt;
  return std::string();
}

std::optional<std::string> SysTextScreenSize(const Arguments& args) {
  if (args.size() != 0) return std::nullopt;
  ScreenSize size = Screen::Get().Size();
  // A terminal nobody sized reports 0; a program cannot lay out a screen on it.
  if (size.rows <= 0 || size.cols <= 0) size = kDefaultScreenSize;
  return std::to_string(size.rows) + " " + std::to_string(size.cols);
}

std::optional<std::string> SysCls(const Arguments& args) {
  if (args.size() != 0) return std::nullopt;
  Screen::Get().Clear();
  return std::string();
}

// SysFileTree(pattern, stem [, options]): "0" with stem.0 and stem.1 ... set,
// or the code of the failure with the stem left as it was.
std::optional<std::string> SysFileTree(const Arguments& args) {
  if (args.size() < 2 || args.size() > 3 || !args.present(0) || !args.present(1)) {
    return std::nullopt;
  }
  auto options = ParseFileTreeOptions(args[2]);
  if (!options) return std::nullopt;
  std::vector<std::string> lines;
  const int rc = ListFileTree(args[0], *options, &lines);
  if (rc != kFileTreeOk) return std::to_string(rc);
  if (!SetStemLines(args[1], lines)) return std::nullopt;
  return std::string("0");
}

constexpr std::array kRexxUtil = {
    PackageFunction{"SysLoadFuncs", FunctionHandler<SysLoadFuncs>},
    PackageFunction{"SysDropFuncs", FunctionHandler<SysDropFuncs>},
    PackageFunction{"SysTextScreenSize", FunctionHandler<SysTextScreenSize>},
    PackageFunction{"SysCls", FunctionHandler<SysCls>},
    PackageFunction{"SysFileTree", FunctionHandler<SysFileTree>},
};

}  // namespace

std::span<const PackageFunction> RexxUtilFunctions() { return kRexxUtil; }

}  // namespace platform
