#include "rexx/entry_points.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "rexx/api.h"

namespace rexx {
namespace {

// Every entry point the project calls, once. To call another one, add it
// here and define its forwarder below.
#define PLOVER_REXX_ENTRY_POINTS(X) \
  X(RexxStart)                      \
  X(RexxRegisterFunctionExe)        \
  X(RexxRegisterSubcomExe)          \
  X(RexxRegisterExitExe)            \
  X(RexxAddQueue)                   \
  X(RexxPullQueue)                  \
  X(RexxQueryQueue)                 \
  X(RexxVariablePool)               \
  X(RexxAllocateMemory)             \
  X(RexxFreeMemory)

struct EntryPoints {
// A declaration: the argument is a name, never an expression.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define PLOVER_SLOT(name) decltype(&::name) name = nullptr;
  PLOVER_REXX_ENTRY_POINTS(PLOVER_SLOT)
#undef PLOVER_SLOT
};

EntryPoints& Table() {
  static EntryPoints table;
  return table;
}

bool Bound() { return Table().RexxStart != nullptr; }

// A caller that never bound the table explicitly (ploverc, the tests) gets
// the system's library at its first call, and the process ends as the
// system's loader would have ended it when the library cannot be opened.
const EntryPoints& Entries() {
  if (!Bound()) {
    std::string error;
    if (!BindSystemInterpreter(&error)) {
      std::fprintf(stderr, "%s: cannot load the REXX interpreter: %s\n",
                   program_invocation_short_name, error.c_str());
      std::_Exit(127);
    }
  }
  return Table();
}

}  // namespace

bool BindInterpreter(platform::LibraryHandle library, std::string* error) {
  EntryPoints found;
#define PLOVER_FIND(name)                                                                 \
  found.name = reinterpret_cast<decltype(&::name)>(platform::FindSymbol(library, #name)); \
  if (!found.name) {                                                                      \
    *error = std::string("the interpreter's library has no ") + #name;                    \
    return false;                                                                         \
  }
  PLOVER_REXX_ENTRY_POINTS(PLOVER_FIND)
#undef PLOVER_FIND
  Table() = found;
  return true;
}

bool BindSystemInterpreter(std::string* error) {
  if (Bound()) return true;
  platform::LibraryHandle library = platform::OpenSharedLibrary(kInterpreterLibrary, error);
  return library && BindInterpreter(library, error);
}

}  // namespace rexx

// The forwarders. They are not exported (the executables are not linked with
// --export-dynamic and link no library that refers to these names), so the
// interpreter's own calls to its entry points never land here.
extern "C" {

APIRET APIENTRY RexxStart(LONG ArgCount, PRXSTRING ArgList, PCSZ ProgramName, PRXSTRING Instore,
                          PCSZ EnvName, LONG CallType, PRXSYSEXIT Exits, PSHORT ReturnCode,
                          PRXSTRING Result) {
  return rexx::Entries().RexxStart(ArgCount, ArgList, ProgramName, Instore, EnvName, CallType,
                                   Exits, ReturnCode, Result);
}

APIRET APIENTRY RexxRegisterFunctionExe(PCSZ name, RexxFunctionHandler* EntryPoint) {
  return rexx::Entries().RexxRegisterFunctionExe(name, EntryPoint);
}

APIRET APIENTRY RexxRegisterSubcomExe(PCSZ EnvName, RexxSubcomHandler* EntryPoint,
                                      PUCHAR UserArea) {
  return rexx::Entries().RexxRegisterSubcomExe(EnvName, EntryPoint, UserArea);
}

APIRET APIENTRY RexxRegisterExitExe(PCSZ EnvName, RexxExitHandler* EntryPoint, PUCHAR UserArea) {
  return rexx::Entries().RexxRegisterExitExe(EnvName, EntryPoint, UserArea);
}

ULONG APIENTRY RexxAddQueue(PSZ QueueName, PRXSTRING EntryData, ULONG AddFlag) {
  return rexx::Entries().RexxAddQueue(QueueName, EntryData, AddFlag);
}

ULONG APIENTRY RexxPullQueue(PSZ QueueName, PRXSTRING DataBuf, PDATETIME TimeStamp,
                             ULONG WaitFlag) {
  return rexx::Entries().RexxPullQueue(QueueName, DataBuf, TimeStamp, WaitFlag);
}

ULONG APIENTRY RexxQueryQueue(PSZ QueueName, ULONG* Count) {
  return rexx::Entries().RexxQueryQueue(QueueName, Count);
}

APIRET APIENTRY RexxVariablePool(PSHVBLOCK RequestBlockList) {
  return rexx::Entries().RexxVariablePool(RequestBlockList);
}

PVOID APIENTRY RexxAllocateMemory(ULONG size) { return rexx::Entries().RexxAllocateMemory(size); }

APIRET APIENTRY RexxFreeMemory(PVOID MemoryBlock) {
  return rexx::Entries().RexxFreeMemory(MemoryBlock);
}

}  // extern "C"
