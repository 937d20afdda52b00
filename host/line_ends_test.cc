#include "host/line_ends.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace host {
namespace {

// The LFs the finder gives for bytes [from, to) of `text`, as offsets.
std::vector<std::size_t> Found(const std::string& text, std::size_t from, std::size_t to) {
  std::vector<std::size_t> found;
  LineEndFinder finder(text.data() + from, text.data() + to);
  while (const char* lf = finder.Next())
    found.push_back(static_cast<std::size_t>(lf - text.data()));
  EXPECT_EQ(finder.Next(), nullptr);  // and stays at its end
  return found;
}

std::vector<std::size_t> Expected(const std::string& text, std::size_t from, std::size_t to) {
  std::vector<std::size_t> found;
  for (std::size_t i = from; i < to; ++i) {
    if (text[i] == '\n') found.push_back(i);
  }
  return found;
}

// Every LF between the two ends, in order, none outside them: LFs at the
// edges of the windows and of the 16-byte steps inside them, none at all,
// nothing but LFs, and bytes of every value around them.
TEST(LineEndFinderTest, GivesEveryLineEndInOrderAndNoneOutside) {
  std::string all_lf(300, '\n');
  std::string none(300, 'x');
  std::string edges(300, 'x');
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (i % 16 == 0 || i % 16 == 15 || i % 64 == 63) edges[i] = '\n';
  }
  std::mt19937 random(21);
  std::string bytes(300, '\0');
  for (char& c : bytes) c = static_cast<char>(random() % 4 == 0 ? '\n' : random() % 256);
  const struct {
    const char* what;
    const std::string& text;
  } cases[] = {{"all LF", all_lf}, {"no LF", none}, {"LFs at the edges", edges}, {"random", bytes}};
  for (const auto& c : cases) {
    for (std::size_t from = 0; from < 70; ++from) {
      for (std::size_t to = from; to <= c.text.size(); to += 1 + to % 7) {
        EXPECT_EQ(Found(c.text, from, to), Expected(c.text, from, to))
            << c.what << " from " << from << " to " << to;
      }
    }
  }
}

// The window's two forms agree: the processor's compares (where there are
// any) and the search a processor without them uses, for every size of window
// and LFs anywhere in it.
TEST(LineEndMaskTest, BothFormsGiveTheSameLineEnds) {
  std::mt19937 random(64);
  for (int round = 0; round < 2000; ++round) {
    char window[kLineEndWindow + 1];
    for (char& c : window) c = static_cast<char>(random() % 5 == 0 ? '\n' : random() % 256);
    const std::size_t size = static_cast<std::size_t>(round) % (kLineEndWindow + 1);
    std::uint64_t naive = 0;
    for (std::size_t i = 0; i < size; ++i) naive |= std::uint64_t{window[i] == '\n'} << i;
    EXPECT_EQ(LineEndMask(window, size), naive) << "size " << size;
    EXPECT_EQ(LineEndMaskBySearch(window, size), naive) << "size " << size;
  }
}

}  // namespace
}  // namespace host
