#include "host/rexx_boundary.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"

namespace host {
namespace {

std::optional<std::string> Fetch(std::string_view name, UCHAR code) {
  std::string name_copy(name);
  SHVBLOCK block{};
  MAKERXSTRING(block.shvname, name_copy.data(), name_copy.size());
  MAKERXSTRING(block.shvvalue, nullptr, 0);  // the interpreter allocates the value
  block.shvcode = code;
  const APIRET rc = RexxVariablePool(&block);
  std::optional<std::string> value;
  if ((rc & ~RXSHV_NEWV) == RXSHV_OK && !(block.shvret & RXSHV_NEWV) && block.shvvalue.strptr) {
    value.emplace(block.shvvalue.strptr, block.shvvalue.strlength);
  }
  if (block.shvvalue.strptr) RexxFreeMemory(block.shvvalue.strptr);
  return value;
}

// `value` in decimal digits at the end of `*out`.
void AppendDecimal(std::string* out, size_t value) {
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out += digits[--n];
}

}  // namespace

std::optional<long> ParseWholeNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.size() > 9) return std::nullopt;
  const auto value = platform::ParseDecimal(text, 0, 999999999);
  if (!value) return std::nullopt;
  return negative ? -static_cast<long>(*value) : static_cast<long>(*value);
}

bool SetResult(std::string_view value, RXSTRING* result) {
  if (result->strptr == nullptr || result->strlength < value.size()) {
    void* block = RexxAllocateMemory(static_cast<ULONG>(value.size() + 1));
    if (block == nullptr) return false;
    result->strptr = static_cast<char*>(block);
  }
  if (!value.empty()) std::memcpy(result->strptr, value.data(), value.size());
  result->strlength = static_cast<ULONG>(value.size());
  return true;
}

APIRET CallBody(FunctionBody body, ULONG argc, const RXSTRING* argv, RXSTRING* result) {
  try {
    std::optional<std::string> value = body(Arguments(argc, argv));
    if (!value || !SetResult(*value, result)) return kIncorrectCall;
    return 0;
  } catch (...) {
    return kIncorrectCall;
  }
}

bool RegisterPackage(std::span<const PackageFunction> functions, std::string* error) {
  for (const PackageFunction& function : functions) {
    APIRET rc = RexxRegisterFunctionExe(function.name, function.handler);
    if (rc != RXFUNC_OK) {
      *error = std::string("cannot register the REXX function ") + function.name + " (code " +
               std::to_string(rc) + ")";
      return false;
    }
  }
  return true;
}

bool SetStemLines(std::string_view stem, const std::vector<std::string>& lines) {
  std::string prefix;
  for (char c : stem) prefix += platform::AsciiUpper(c);
  if (prefix.empty() || prefix.back() != '.') prefix += '.';
  // A stem named by its symbol alone ("FILES.") gets the same variables set
  // directly as symbolically, where the interpreter does less work a line;
  // a name with a tail of its own ("TODO.I.") is set symbolically, so that
  // the tail's variables are substituted as the program wrote them.
  const unsigned char code = prefix.find('.') + 1 == prefix.size() ? RXSHV_SET : RXSHV_SYSET;

  // One request block per variable, sent in batches so that a long listing
  // does not need one call per line. The values are the lines themselves
  // (the interpreter copies what it sets and never writes to them); the
  // names of a batch are written one after another into one buffer.
  constexpr size_t kBatch = 256;
  const size_t total = lines.size() + 1;
  const std::string count = std::to_string(lines.size());
  std::vector<SHVBLOCK> blocks(std::min(kBatch, total));
  std::string names;
  std::vector<size_t> name_ends(blocks.size());
  for (size_t first = 0; first < total; first += kBatch) {
    const size_t batch = std::min(kBatch, total - first);
    names.clear();
    for (size_t i = 0; i < batch; ++i) {
      names += prefix;
      AppendDecimal(&names, first + i);
      name_ends[i] = names.size();
    }
    size_t name_start = 0;
    for (size_t i = 0; i < batch; ++i) {
      const size_t index = first + i;
      const std::string& value = index == 0 ? count : lines[index - 1];
      SHVBLOCK& block = blocks[i];
      std::memset(&block, 0, sizeof block);
      block.shvnext = i + 1 < batch ? &blocks[i + 1] : nullptr;
      block.shvname.strptr = names.data() + name_start;
      block.shvname.strlength = static_cast<ULONG>(name_ends[i] - name_start);
      block.shvvalue.strptr = const_cast<char*>(value.data());
      block.shvvalue.strlength = static_cast<ULONG>(value.size());
      block.shvcode = code;
      name_start = name_ends[i];
    }
    const APIRET rc = RexxVariablePool(blocks.data());
    if (rc & ~static_cast<APIRET>(RXSHV_NEWV | RXSHV_LVAR)) return false;
  }
  return true;
}

std::optional<std::string> FetchVariable(std::string_view name) { return Fetch(name, RXSHV_SYFET); }

std::optional<std::string> FetchInterpreterFact(std::string_view name) {
  return Fetch(name, RXSHV_PRIV);
}

}  // namespace host
