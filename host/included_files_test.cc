#include "host/included_files.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(IncludedFilesTest, NamesTakeOneForm) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"a.txt", "a.txt"},
      {"./data//a.txt/", "data/a.txt"},
      {"data/./sub/b", "data/sub/b"},
      {"...", "..."},
      {"a..b/c", "a..b/c"},
      {"", std::nullopt},
      {".", std::nullopt},
      {"./", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"..", std::nullopt},
      {"data/../a.txt", std::nullopt},
      {"data/..", std::nullopt},
      {std::string_view("a\0b", 3), std::nullopt},
  };
  for (const auto& [path, normal] : cases) EXPECT_EQ(NormalIncludedName(path), normal) << path;
}

TEST(IncludedFilesTest, WithoutFilesEveryNameIsAbsent) {
  ProvideIncludedFiles("/nonexistent", [] { return std::vector<IncludedFile>(); });
  EXPECT_EQ(IncludedFileName("a.txt"), "2");
  EXPECT_EQ(IncludedFileName("../a.txt"), "2");
  EXPECT_EQ(IncludedFileName(""), "87");
  // A file whose container cannot be read has no memory file and no number
  // that says it was not included.
  ProvideIncludedFiles("/nonexistent", [] {
    return std::vector<IncludedFile>{{"a.txt", 0, 3, [](std::string_view) { return true; }}};
  });
  EXPECT_EQ(IncludedFileName("./a.txt"), "31");
}

}  // namespace
}  // namespace host
