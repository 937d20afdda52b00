// The interpreter's own RexxUtil library (regutil): every function of it
// that this process's packages do not define is registered before the program
// starts, and the library is loaded only when one of them is first called.
#include "host/interpreter_rexxutil.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/resident_library.h"
#include "platform/text.h"

namespace host {
namespace {

// {REXX name, the library's exported entry}: the library's own function
// table, in its order.
constexpr std::array<RegutilFunction, 73> kRegutilFunctions = {{
    {"SYSADDREXXMACRO", "sysaddrexxmacro"},
    {"SYSCLEARREXXMACROSPACE", "sysclearrexxmacrospace"},
    {"SYSDROPREXXMACRO", "sysdroprexxmacro"},
    {"SYSLOADREXXMACROSPACE", "sysloadrexxmacrospace"},
    {"SYSQUERYREXXMACRO", "sysqueryrexxmacro"},
    {"SYSREORDERREXXMACRO", "sysreorderrexxmacro"},
    {"SYSSAVEREXXMACROSPACE", "syssaverexxmacrospace"},
    {"SYSCLS", "syscls"},
    {"SYSCURPOS", "syscurpos"},
    {"SYSCURSTATE", "syscurstate"},
    {"SYSGETKEY", "sysgetkey"},
    {"SYSTEXTSCREENREAD", "systextscreenread"},
    {"SYSTEXTSCREENSIZE", "systextscreensize"},
    {"SYSCLOSEEVENTSEM", "syscloseeventsem"},
    {"SYSCLOSEMUTEXSEM", "sysclosemutexsem"},
    {"SYSCREATEEVENTSEM", "syscreateeventsem"},
    {"SYSCREATEMUTEXSEM", "syscreatemutexsem"},
    {"SYSOPENEVENTSEM", "sysopeneventsem"},
    {"SYSOPENMUTEXSEM", "sysopenmutexsem"},
    {"SYSPOSTEVENTSEM", "sysposteventsem"},
    {"SYSPULSEEVENTSEM", "syspulseeventsem"},
    {"SYSRELEASEMUTEXSEM", "sysreleasemutexsem"},
    {"SYSREQUESTMUTEXSEM", "sysrequestmutexsem"},
    {"SYSRESETEVENTSEM", "sysreseteventsem"},
    {"SYSWAITEVENTSEM", "syswaiteventsem"},
    {"SYSINI", "sysini"},
    {"SYSBOOTDRIVE", "sysbootdrive"},
    {"SYSWINVER", "syswinver"},
    {"SYSOS2VER", "syswinver"},
    {"SYSLINVER", "syswinver"},
    {"SYSVERSION", "syswinver"},
    {"SYSUTILVERSION", "sysutilversion"},
    {"SYSDRIVEINFO", "sysdriveinfo"},
    {"SYSDRIVEMAP", "sysdrivemap"},
    {"SYSSETFILEDATETIME", "syssetfiledatetime"},
    {"SYSGETFILEDATETIME", "sysgetfiledatetime"},
    {"SYSDUMPVARIABLES", "sysdumpvariables"},
    {"SYSSTEMSORT", "sysstemsort"},
    {"SYSSTEMCOPY", "sysstemcopy"},
    {"SYSSTEMDELETE", "sysstemdelete"},
    {"SYSSTEMINSERT", "syssteminsert"},
    {"SYSSETPRIORITY", "syssetpriority"},
    {"SYSSLEEP", "syssleep"},
    {"SYSSWITCHSESSION", "sysswitchsession"},
    {"SYSSYSTEMDIRECTORY", "syssystemdirectory"},
    {"SYSVOLUMELABEL", "sysvolumelabel"},
    {"SYSWAITNAMEDPIPE", "syswaitnamedpipe"},
    {"SYSFILESEARCH", "sysfilesearch"},
    {"SYSFILEDELETE", "sysfiledelete"},
    {"SYSFILETREE", "sysfiletree"},
    {"SYSMKDIR", "sysmkdir"},
    {"SYSRMDIR", "sysrmdir"},
    {"SYSSEARCHPATH", "syssearchpath"},
    {"SYSTEMPFILENAME", "systempfilename"},
    {"SYSFILESYSTEMTYPE", "sysfilesystemtype"},
    {"SYSCOPYOBJECT", "syscopyobject"},
    {"SYSMOVEOBJECT", "sysmoveobject"},
    {"SYSCREATESHADOW", "syscreateshadow"},
    {"REGMULTISTEMSORT", "regmultistemsort"},
    {"REGSTEMDOOVER", "regstemdoover"},
    {"REGSTEMREAD", "regstemread"},
    {"REGSTEMWRITE", "regstemwrite"},
    {"REGSTEMSEARCH", "regstemsearch"},
    {"SYSQUERYPROCESS", "sysqueryprocess"},
    {"RXMESSAGEBOX", "rxmessagebox"},
    {"RXWINEXEC", "rxwinexec"},
    {"SYSGETERRORTEXT", "sysgeterrortext"},
    {"SYSTOUNICODE", "systounicode"},
    {"SYSFROMUNICODE", "sysfromunicode"},
    {"SYSWINENCRYPTFILE", "syswinencryptfile"},
    {"SYSWINDECRYPTFILE", "syswindecryptfile"},
    {"SYSLOADFUNCS", "sysloadfuncs"},
    {"SYSDROPFUNCS", "sysdropfuncs"},
}};

// What RexxUtil needs besides the interpreter.
constexpr char kTerminfoLibrary[] = "libtinfo.so.6";

std::string& CarriedLibrary() {
  static std::string name;
  return name;
}

// Why the carried copy could not be opened; empty when it was, or when there
// is none.
std::string& NotOpenedReason() {
  static std::string reason;
  return reason;
}

std::string LibraryPath() {
  // Where the interpreter itself looks first for its add-on libraries.
  if (const char* dir = std::getenv("REGINA_ADDON_DIR"); dir && *dir) {
    return std::string(dir) + "/libregutil.so";
  }
  if (!CarriedLibrary().empty()) return CarriedLibrary();
  return PLOVER_REGUTIL_LIBRARY;
}

// Loaded on the first call of any of its functions, and kept to the process's
// end: the interpreter may hold on to what the library gave it.
struct LoadedLibrary {
  platform::LibraryHandle handle = nullptr;
  std::string error;  // why it could not be loaded
};

const LoadedLibrary& Library() {
  static const LoadedLibrary* const library = [] {
    auto* loaded = new LoadedLibrary;
    const std::string path = LibraryPath();
    const bool carried = path == CarriedLibrary();
    if (carried && !NotOpenedReason().empty()) {
      loaded->error = NotOpenedReason();
    } else {
      // A kept copy's terminfo library lies beside it: opened by its path
      // first, it is found under its DT_SONAME, and the loader does not probe
      // the run path's subfolders for it (a score of failed lookups).
      if (const size_t slash = path.rfind('/'); carried && slash != std::string::npos) {
        std::string unused;
        platform::OpenSharedLibrary(path.substr(0, slash + 1) + kTerminfoLibrary, &unused);
      }
      loaded->handle = platform::OpenSharedLibrary(path, &loaded->error);
    }
    // The carried terminfo library beside a kept copy of RexxUtil is the
    // build machine's, which may need a newer glibc than this one; the
    // system's own, once open, is the one RexxUtil then gets.
    if (!loaded->handle && carried && NotOpenedReason().empty()) {
      std::string unused;
      if (!platform::OpenSharedLibrary(kTerminfoLibrary, &unused)) {
        loaded->error += std::string(", and the system has no ") + kTerminfoLibrary;
      } else {
        loaded->handle = platform::OpenSharedLibrary(path, &loaded->error);
      }
    }
    return loaded;
  }();
  return *library;
}

// The handler of every name in the table: forwards the call to the library's
// entry for the name the program called.
APIRET APIENTRY RegutilTrampoline(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue,
                                  PRXSTRING result) {
  const LoadedLibrary& library = Library();
  if (library.handle == nullptr) {
    static bool said = false;
    if (!said) {
      std::fprintf(stderr, "%s: cannot load the interpreter's RexxUtil: %s\n",
                   program_invocation_short_name, library.error.c_str());
      said = true;
    }
    return kIncorrectCall;
  }
  for (const RegutilFunction& function : kRegutilFunctions) {
    if (!platform::AsciiEqualFolded(function.name, name)) continue;
    auto* entry = reinterpret_cast<RexxFunctionHandler*>(
        platform::FindSymbol(library.handle, function.entry));
    if (entry == nullptr) return kIncorrectCall;
    return entry(name, argc, argv, queue, result);
  }
  return kIncorrectCall;
}

}  // namespace

std::span<const RegutilFunction> RegutilFunctions() { return kRegutilFunctions; }

void UseRegutilLibrary(std::string name) { CarriedLibrary() = std::move(name); }

void RegutilNotOpened(std::string reason) { NotOpenedReason() = std::move(reason); }

bool RegisterRegutilFunctions(std::span<const PackageFunction> ours, std::string* error) {
  // Every start does this: each name is measured once, not at every pair.
  std::vector<std::string_view> own_names(ours.size());
  std::transform(ours.begin(), ours.end(), own_names.begin(),
                 [](const PackageFunction& own) { return std::string_view(own.name); });
  for (const RegutilFunction& function : kRegutilFunctions) {
    const std::string_view name = function.name;
    if (std::any_of(own_names.begin(), own_names.end(), [name](std::string_view own) {
          return platform::AsciiEqualFolded(own, name);
        })) {
      continue;
    }
    const APIRET rc = RexxRegisterFunctionExe(function.name, RegutilTrampoline);
    if (rc != RXFUNC_OK) {
      *error = std::string("cannot register the REXX function ") + function.name + " (code " +
               std::to_string(rc) + ")";
      return false;
    }
  }
  return true;
}

}  // namespace host
