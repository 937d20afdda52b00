// REXXUTIL: SysLoadFuncs, SysDropFuncs, SysTextScreenSize, SysCls, SysFileTree,
// SysMkDir, SysRmDir, SysFileDelete, SysTempFileName; and the project's own
// PlvFileType, PlvRename, PlvFileLocked, PlvLock, PlvFlush, PlvUtf8Verify, PlvCaseFold,
// PlvCodePage, PlvFromCodePage, PlvIncludedFile, which OS/2 did not have.
#include <array>
#include <random>
#include <string>

#include "host/code_page.h"
#include "host/file_system.h"
#include "host/file_tree.h"
#include "host/included_files.h"
#include "host/packages.h"
#include "host/screen.h"
#include "host/temp_file_name.h"
#include "host/unicode_names.h"

namespace host {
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
  platform::ScreenSize size = Screen::Get().Size();
  // A terminal nobody sized reports 0; a program cannot lay out a screen on it.
  if (size.rows <= 0 || size.cols <= 0) size = platform::kDefaultScreenSize;
  return std::to_string(size.rows) + " " + std::to_string(size.cols);
}

std::optional<std::string> SysCls(const Arguments& args) {
  if (args.size() != 0) return std::nullopt;
  Screen::Get().Clear();
  return std::string();
}

// SysFileTree(pattern, stem [, options [, tattrib [, nattrib]]]): "0" with
// stem.0 and stem.1 ... set, or the OS/2 number of the failure; a search that
// failed leaves stem.0 = 0, so that a loop over the stem runs no time.
std::optional<std::string> SysFileTree(const Arguments& args) {
  if (args.size() < 2 || args.size() > 5 || !args.present(0) || !args.present(1)) {
    return std::nullopt;
  }
  auto options = ParseFileTreeOptions(args[2]);
  if (!options) return std::nullopt;
  if (args.present(3)) {
    options->target = host::AttributeMask::Parse(args[3]);
    if (!options->target) return std::nullopt;
  }
  if (args.present(4)) {
    options->change = host::AttributeMask::Parse(args[4]);
    if (!options->change || options->change->ChangesMoreThanReadOnly()) return std::nullopt;
  }
  std::vector<std::string> lines;
  const int rc = ListFileTree(args[0], *options, &lines);
  if (!SetStemLines(args[1], lines)) return std::nullopt;
  return std::to_string(rc);
}

// SysMkDir(dir), SysRmDir(dir), SysFileDelete(file), PlvFlush(name): the
// OS/2 error number.
template <int (*Operation)(std::string_view)>
std::optional<std::string> OnOneName(const Arguments& args) {
  if (args.size() != 1 || !args.present(0)) return std::nullopt;
  return std::to_string(Operation(args[0]));
}

// PlvFileType(name), PlvFileLocked(file), PlvLock(file), PlvIncludedFile(path): words or a
// name, or an OS/2 error number.
template <std::string (*Question)(std::string_view)>
std::optional<std::string> AboutOneName(const Arguments& args) {
  if (args.size() != 1 || !args.present(0)) return std::nullopt;
  return Question(args[0]);
}

// PlvRename(from, to): the OS/2 error number; `to` is never replaced.
std::optional<std::string> PlvRename(const Arguments& args) {
  if (args.size() != 2 || !args.present(0) || !args.present(1)) return std::nullopt;
  return std::to_string(host::RenameNew(args[0], args[1]));
}

// SysTempFileName(template [, filter]): the template with its filter
// characters ("?" unless given) replaced by digits, a name not taken; "" when
// none is free. The digits start at a random number, as two programs asking
// at once would otherwise be given the same name.
std::optional<std::string> SysTempFileName(const Arguments& args) {
  if (args.size() < 1 || args.size() > 2 || !args.present(0)) return std::nullopt;
  if (args.present(1) && args[1].size() != 1) return std::nullopt;
  const char filter = args.present(1) ? args[1][0] : '?';
  std::random_device seed;
  return host::TempFileName(args[0], filter, std::mt19937_64(seed())());
}

// PlvUtf8Verify(text): the first byte that is not UTF-8, 0 for none.
std::optional<std::string> PlvUtf8Verify(const Arguments& args) {
  if (args.size() != 1 || !args.present(0)) return std::nullopt;
  return std::to_string(host::FirstNonUtf8Byte(args[0]));
}

// PlvCaseFold(text): the key that names differing only in letter case share.
std::optional<std::string> PlvCaseFold(const Arguments& args) {
  if (args.size() != 1 || !args.present(0)) return std::nullopt;
  return host::CaseFoldKey(args[0]);
}

// PlvCodePage(number): the system's conversion for that OS/2 code page, "" for none.
std::optional<std::string> PlvCodePage(const Arguments& args) {
  if (args.size() != 1 || !args.present(0)) return std::nullopt;
  return host::CodePageConversion(args[0]);
}

// PlvFromCodePage(text, number): the text decoded into UTF-8; error 40 for
// a code page the system cannot convert.
std::optional<std::string> PlvFromCodePage(const Arguments& args) {
  if (args.size() != 2 || !args.present(0) || !args.present(1)) return std::nullopt;
  return host::FromCodePage(args[0], args[1]);
}

constexpr std::array kRexxUtil = {
    PackageFunction{"SysLoadFuncs", FunctionHandler<SysLoadFuncs>},
    PackageFunction{"SysDropFuncs", FunctionHandler<SysDropFuncs>},
    PackageFunction{"SysTextScreenSize", FunctionHandler<SysTextScreenSize>},
    PackageFunction{"SysCls", FunctionHandler<SysCls>},
    PackageFunction{"SysFileTree", FunctionHandler<SysFileTree>},
    PackageFunction{"SysMkDir", FunctionHandler<OnOneName<host::MakeDirectory>>},
    PackageFunction{"SysRmDir", FunctionHandler<OnOneName<host::RemoveDirectory>>},
    PackageFunction{"SysFileDelete", FunctionHandler<OnOneName<host::DeleteFile>>},
    PackageFunction{"SysTempFileName", FunctionHandler<SysTempFileName>},
    PackageFunction{"PlvFileType", FunctionHandler<AboutOneName<host::EntryType>>},
    PackageFunction{"PlvRename", FunctionHandler<PlvRename>},
    PackageFunction{"PlvFileLocked", FunctionHandler<AboutOneName<host::LockState>>},
    PackageFunction{"PlvLock", FunctionHandler<AboutOneName<host::HoldLock>>},
    PackageFunction{"PlvFlush", FunctionHandler<OnOneName<host::FlushToDisk>>},
    PackageFunction{"PlvUtf8Verify", FunctionHandler<PlvUtf8Verify>},
    PackageFunction{"PlvCaseFold", FunctionHandler<PlvCaseFold>},
    PackageFunction{"PlvCodePage", FunctionHandler<PlvCodePage>},
    PackageFunction{"PlvFromCodePage", FunctionHandler<PlvFromCodePage>},
    PackageFunction{"PlvIncludedFile", FunctionHandler<AboutOneName<host::IncludedFileName>>},
};

}  // namespace

std::span<const PackageFunction> RexxUtilFunctions() { return kRexxUtil; }

}  // namespace host
