#include "host/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace host {
namespace {

// One conversion into UTF-8, closed when it goes.
class Conversion {
 public:
  explicit Conversion(const std::string& from) : handle_(iconv_open("UTF-8", from.c_str())) {}
  ~Conversion() {
    if (valid()) iconv_close(handle_);
  }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // iconv_open's failure is (iconv_t)-1.
  bool valid() const {
    return handle_ != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
  }
  iconv_t handle() const { return handle_; }

 private:
  iconv_t handle_;
};

bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string CodePageConversion(std::string_view number) {
  if (!AllDigits(number)) return {};
  // glibc knows most OS/2 code pages as IBMnnn, a few only as CPnnn.
  for (const char* prefix : {"IBM", "CP"}) {
    std::string name = prefix + std::string(number);
    if (Conversion(name).valid()) return name;
  }
  return {};
}

std::optional<std::string> FromCodePage(std::string_view text, std::string_view number) {
  const std::string name = CodePageConversion(number);
  if (name.empty()) return std::nullopt;
  Conversion conversion(name);
  if (!conversion.valid()) return std::nullopt;
  std::string out;
  // A character of a single-byte code page takes at most 3 bytes in UTF-8.
  std::string buffer(text.size() * 4 + 16, '\0');
  std::string input(text);
  char* in = input.data();
  size_t in_left = input.size();
  while (in_left > 0) {
    char* to = buffer.data();
    size_t to_left = buffer.size();
    const size_t done = iconv(conversion.handle(), &in, &in_left, &to, &to_left);
    out.append(buffer.data(), buffer.size() - to_left);
    if (done != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // A byte without a character (EILSEQ), or one cut short (EINVAL): kept.
    out.push_back(*in);
    ++in;
    --in_left;
  }
  return out;
}

}  // namespace host
