// The table of the interpreter's RexxUtil functions against the library's own
// list of them, so that a library with other functions is noticed.
#include "host/interpreter_rexxutil.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <map>
#include <string>

#include "platform/text.h"

namespace host {
namespace {

std::string Upper(std::string_view name) {
  std::string upper;
  for (char c : name) upper += platform::AsciiUpper(c);
  return upper;
}

// The library's table {name, entry}, as its SysLoadFuncs walks it: REXX name
// to the exported name of the entry.
std::map<std::string, std::string> LibraryFunctions(void* library) {
  struct Entry {
    const char* name;
    void* function;
  };
  std::map<std::string, std::string> functions;
  void* table = dlsym(library, "funclist");
  if (table == nullptr) return functions;
  Dl_info info;
  ElfW(Sym)* symbol = nullptr;
  if (dladdr1(table, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT) == 0 || !symbol) {
    return functions;
  }
  const auto* entries = static_cast<const Entry*>(table);
  for (size_t i = 0; i < symbol->st_size / sizeof(Entry); ++i) {
    Dl_info entry_info;
    if (dladdr(entries[i].function, &entry_info) == 0 || !entry_info.dli_sname) continue;
    functions[Upper(entries[i].name)] = entry_info.dli_sname;
  }
  return functions;
}

TEST(RegutilFunctionsTest, TheTableIsTheLibrarysOwn) {
  void* library = dlopen(PLOVER_REGUTIL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const std::map<std::string, std::string> expected = LibraryFunctions(library);
  ASSERT_GT(expected.size(), 60u);
  std::map<std::string, std::string> table;
  for (const RegutilFunction& function : RegutilFunctions()) table[function.name] = function.entry;
  EXPECT_EQ(table, expected);
  EXPECT_EQ(table.size(), RegutilFunctions().size());  // no name twice
  dlclose(library);
}

}  // namespace
}  // namespace host
