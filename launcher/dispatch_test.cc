#include "launcher/dispatch.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

// Records what the user would see: screen bytes and standard output lines in
// one stream, in order, with each key wait marked as "<key>".
class RecordingConsole : public Console {
 public:
  void WriteLine(std::string_view text) override { seen += "[out:" + std::string(text) + "]"; }
  void WriteScreenChar(char c) override { seen += c; }
  int ReadKey() override {
    seen += "<key>";
    ++keys;
    return 'x';
  }
  std::string seen;
  int keys = 0;
};

struct RecordedRun {
  std::string image;
  bool library_mode;
  Arguments args;
};

class DispatchTest : public ::testing::Test {
 protected:
  std::optional<int> Dispatch(const std::vector<container::Resource>& resources,
                              const Arguments& args) {
    container_ = std::make_unique<container::Container>(
        container::Container::FromBytes("ELF" + container::EncodePayload(resources)));
    return DispatchProgram(
        args, *container_, console_,
        [this](Program program, bool library_mode, const Arguments& a) {
          runs_.push_back(RecordedRun{std::move(program.image), library_mode, a});
        });
  }
  static std::string Directory(const std::vector<std::string>& names) {
    return container::EncodeDirectory(names);
  }

  std::unique_ptr<container::Container> container_;
  RecordingConsole console_;
  std::vector<RecordedRun> runs_;
};

TEST_F(DispatchTest, SingleProgramModeRunsImageOneWithEveryArgument) {
  EXPECT_EQ(Dispatch({{1, "image one"}, {2, "two"}}, {"/bin/plover", "two", "x"}), kRunnerReturned);
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0].image, "image one");
  EXPECT_FALSE(runs_[0].library_mode);
  EXPECT_EQ(runs_[0].args.size(), 3u);
  EXPECT_EQ(console_.seen, "");
}

TEST_F(DispatchTest, SingleProgramModeWithoutImageOneComesBack) {
  EXPECT_EQ(Dispatch({{2, "two"}, {998, "help"}}, {"/bin/plover"}), std::nullopt);
  EXPECT_EQ(Dispatch({}, {"/bin/plover", "x"}), std::nullopt);
  EXPECT_TRUE(runs_.empty());
  EXPECT_EQ(console_.seen, "");
}

TEST_F(DispatchTest, LibraryRunsTheFirstMatchingEntryWhoseImageLoads) {
  // Entries 0 and 2 share a name and image 1 is missing: image 3 runs.
  EXPECT_EQ(Dispatch({{2, "two"}, {3, "three"}, {999, Directory({"same", "other", "SAME"})}},
                     {"/bin/plover", "Same", "a"}),
            kRunnerReturned);
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0].image, "three");
  EXPECT_TRUE(runs_[0].library_mode);
}

TEST_F(DispatchTest, LibraryWithoutAMatchSaysNotFound) {
  struct Case {
    const char* what;
    std::vector<container::Resource> resources;
    std::string name;
  };
  const Case cases[] = {
      {"no such name", {{1, "one"}, {999, Directory({"one"})}}, "two"},
      {"name's image missing", {{2, "two"}, {999, Directory({"one"})}}, "one"},
      {"directory shorter than an entry", {{1, "one"}, {999, "one"}}, "one"},
      {"accented capital", {{1, "one"}, {999, Directory({"\xC4pfel"})}}, "\xE4pfel"},
  };
  for (const Case& c : cases) {
    console_.seen.clear();
    EXPECT_EQ(Dispatch(c.resources, {"/bin/plover", c.name}), kExitProgramNotFound) << c.what;
    EXPECT_EQ(console_.seen, "[out:REXX Program Not Found.]") << c.what;
  }
  EXPECT_TRUE(runs_.empty());
}

TEST_F(DispatchTest, ListingWithoutHelpText) {
  EXPECT_EQ(
      Dispatch(
          {{1, "a"}, {998, ""}, {999, Directory({"alpha", "", std::string(25, 'z')}) + "tail"}},
          {"/bin/plover"}),
      kExitListingShown);
  EXPECT_EQ(console_.seen,
            "[out:Compiled PLOVER Lib.\nAvailable Programs:]\t[out:alpha]\t[out:]\t[out:" +
                std::string(25, 'z') + "]");
  EXPECT_TRUE(runs_.empty());
}

TEST_F(DispatchTest, HelpTextTakesThePlaceOfTheListing) {
  EXPECT_EQ(Dispatch({{1, "a"}, {998, std::string("use it\n\0", 8)}, {999, Directory({"alpha"})}},
                     {"/bin/plover"}),
            kExitListingShown);
  EXPECT_EQ(console_.seen, std::string("use it\n\0", 8));
}

TEST_F(DispatchTest, HelpPagingPausesAfterEveryTwentySecondLineFeed) {
  const std::string prompt = "[out:\nPress any key for more...]<key>";
  auto lines = [](int n, const std::string& end) {
    std::string text;
    for (int i = 1; i <= n; ++i) text.append("l").append(std::to_string(i)).append(end);
    return text;
  };
  struct Case {
    std::string text;
    std::string seen;
  };
  const Case cases[] = {
      {lines(21, "\n"), lines(21, "\n")},
      {lines(22, "\n"), lines(22, "\n") + prompt},
      {lines(22, "\n") + "tail", lines(22, "\n") + prompt + "tail"},
      {lines(45, "\n"), lines(22, "\n") + prompt + lines(44, "\n").substr(lines(22, "\n").size()) +
                            prompt + "l45\n"},
      {lines(22, "\r\n"), lines(22, "\r\n") + prompt},
      {std::string(30, '\r'), std::string(30, '\r')},
  };
  for (const Case& c : cases) {
    console_.seen.clear();
    PageHelpText(c.text, console_);
    EXPECT_EQ(console_.seen, c.seen) << c.text.size();
  }
}

}  // namespace
}  // namespace launcher
