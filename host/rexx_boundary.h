// The seam between the interpreter's calling convention and plain C++: a
// function of a package is written as
//     std::optional<std::string> Body(const Arguments& args);
// (nullopt meaning "incorrect call", REXX error 40) and registered through
// FunctionHandler<Body>, which turns RXSTRINGs into string views, places the
// result where the interpreter wants it and keeps every exception inside.
#ifndef HOST_REXX_BOUNDARY_H_
#define HOST_REXX_BOUNDARY_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rexx/api.h"

namespace host {

// The arguments of one call, as the program wrote them. From the
// interpreter it reads the call's own strings in place: a package function
// is called for every message a program converts, and copying the argument
// list cost a heap block each time.
class Arguments {
 public:
  Arguments(ULONG count, const RXSTRING* values) : count_(count), passed_(values) {}

  // The number of argument positions, omitted ones included.
  size_t size() const { return count_; }
  // False for a position left empty, as in CURSOR(, 5), and beyond the end.
  bool present(size_t index) const { return index < count_ && passed_[index].strptr != nullptr; }
  // The argument's text; empty when it is not present.
  std::string_view operator[](size_t index) const {
    if (!present(index)) return std::string_view();
    return std::string_view(passed_[index].strptr, passed_[index].strlength);
  }

 private:
  size_t count_;
  const RXSTRING* passed_;
};

// A whole number as a REXX program passes it to a function: digits with an
// optional sign, blanks around it allowed, at most 9 digits. nullopt for
// anything else (including an unset variable's own name, such as "ROW").
std::optional<long> ParseWholeNumber(std::string_view text);

using FunctionBody = std::optional<std::string> (*)(const Arguments& args);

// What a handler returns to have the interpreter raise error 40.
inline constexpr APIRET kIncorrectCall = 40;

// Puts `value` into the interpreter's result buffer, or into a block from
// RexxAllocateMemory (which the interpreter frees) when the buffer is too
// small. Returns false when no memory can be had.
bool SetResult(std::string_view value, RXSTRING* result);

APIRET CallBody(FunctionBody body, ULONG argc, const RXSTRING* argv, RXSTRING* result);

template <FunctionBody Body>
APIRET APIENTRY FunctionHandler(PCSZ /*name*/, ULONG argc, PRXSTRING argv, PCSZ /*queue*/,
                                PRXSTRING result) {
  return CallBody(Body, argc, argv, result);
}

struct PackageFunction {
  const char* name;  // as REXX programs call it; any letter case answers
  RexxFunctionHandler* handler;
};

// Registers every function of a package with the interpreter, for this process.
// Returns false and says which name failed in *error.
bool RegisterPackage(std::span<const PackageFunction> functions, std::string* error);

// Sets `stem` + "0" to the count and `stem` + "1" ... to the lines, in the
// calling program's variables. `stem` may be given with or without its final
// point, in any letter case. Returns false when the interpreter refuses the
// name or the memory.
bool SetStemLines(std::string_view stem, const std::vector<std::string>& lines);

// The value of the calling program's variable `name` (upper case, as the
// interpreter holds it), such as "RC"; nullopt when it is unset or cannot be
// read.
std::optional<std::string> FetchVariable(std::string_view name);

// What the interpreter answers about the running program under `name`, such
// as "QUENAME" (the current queue); nullopt when it does not answer.
std::optional<std::string> FetchInterpreterFact(std::string_view name);

}  // namespace host

#endif  // HOST_REXX_BOUNDARY_H_
