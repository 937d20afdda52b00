// Finding the line ends (LF bytes) of a piece of a message or a mailbox a
// window of 64 bytes at a time: one look per window instead of one search
// per line, for text whose lines are a few dozen bytes long.
#ifndef HOST_LINE_ENDS_H_
#define HOST_LINE_ENDS_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

inline constexpr std::size_t kLineEndWindow = 64;

// Bit i is set when bytes[i] is an LF, found by one search per LF: what a
// processor without SSE2 uses (the C library's search, as the copy used before
// the windows). REQUIRES: size <= kLineEndWindow.
inline std::uint64_t LineEndMaskBySearch(const char* bytes, std::size_t size) {
  std::uint64_t mask = 0;
  const char* const end = bytes + size;
  for (const char* p = bytes; p < end; ++p) {
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (p == nullptr) break;
    mask |= std::uint64_t{1} << (p - bytes);
  }
  return mask;
}

// Bit i is set when bytes[i] is an LF. REQUIRES: size <= kLineEndWindow.
inline std::uint64_t LineEndMask(const char* bytes, std::size_t size) {
#if defined(__SSE2__)
  // Sixteen bytes compared at once (every x86-64 processor has SSE2); a
  // whole window in four steps with no loop around them.
  const __m128i lf = _mm_set1_epi8('\n');
  const auto step = [&](std::size_t at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf)))};
  };
  if (size == kLineEndWindow) return step(0) | step(16) << 16 | step(32) << 32 | step(48) << 48;
  std::uint64_t mask = 0;
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) mask |= step(i) << i;
  for (; i < size; ++i) mask |= std::uint64_t{bytes[i] == '\n'} << i;
  return mask;
#else
  return LineEndMaskBySearch(bytes, size);
#endif
}

// The LFs of bytes [begin, end), one after another.
class LineEndFinder {
 public:
  LineEndFinder(const char* begin, const char* end)
      : begin_(begin), size_(static_cast<std::size_t>(end - begin)), ends_(Mask()) {}

  // The next LF, or nullptr when there is none left.
  const char* Next() {
    while (ends_ == 0) {
      window_ += kLineEndWindow;
      if (window_ >= size_) {
        window_ = size_;
        return nullptr;
      }
      ends_ = Mask();
    }
    const char* found = begin_ + window_ + std::countr_zero(ends_);
    ends_ &= ends_ - 1;
    return found;
  }

 private:
  std::uint64_t Mask() const {
    const std::size_t left = size_ - window_;
    return LineEndMask(begin_ + window_, left < kLineEndWindow ? left : kLineEndWindow);
  }

  const char* begin_;
  std::size_t size_;
  std::size_t window_ = 0;  // where the window of `ends_` begins
  std::uint64_t ends_;      // the LFs of the window not yet given
};

}  // namespace host

#endif  // HOST_LINE_ENDS_H_
