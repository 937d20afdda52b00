#include "tools/command_line.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

using Mode = Options::Mode;

TEST(ParseCommandLineTest, Modes) {
  std::string error;
  auto single = ParseCommandLine({"-o", "out", "prog.rexx"}, &error);
  ASSERT_TRUE(single) << error;
  EXPECT_EQ(single->mode, Mode::kSingle);
  EXPECT_EQ(single->output, "out");
  EXPECT_EQ(single->program, "prog.rexx");
  EXPECT_FALSE(single->self_contained);

  // Either option packs the interpreter; --runtime also says from where.
  auto carried = ParseCommandLine({"--self-contained", "-o", "out", "prog.rexx"}, &error);
  ASSERT_TRUE(carried) << error;
  EXPECT_TRUE(carried->self_contained);
  EXPECT_EQ(carried->runtime, "");
  auto from = ParseCommandLine({"-o", "out", "--runtime", "/r", "--library", "a=x.rexx"}, &error);
  ASSERT_TRUE(from) << error;
  EXPECT_TRUE(from->self_contained);
  EXPECT_EQ(from->runtime, "/r");

  auto library = ParseCommandLine({"--library", "-o", "lib", "--help-text", "h.txt", "a=x.rexx",
                                   "B=y=z.rexx", "\xc3\xa9=e.rexx", "--launcher", "/l/plover"},
                                  &error);
  ASSERT_TRUE(library) << error;
  EXPECT_EQ(library->mode, Mode::kLibrary);
  EXPECT_EQ(library->help_text, "h.txt");
  EXPECT_EQ(library->launcher, "/l/plover");
  ASSERT_EQ(library->programs.size(), 3u);
  EXPECT_EQ(library->programs[1].name, "B");
  EXPECT_EQ(library->programs[1].file, "y=z.rexx");
  EXPECT_EQ(library->programs[2].name, "\xc3\xa9");

  auto raw = ParseCommandLine({"-o", "c", "--resource", "1=a", "65535=b", "0=c"}, &error);
  ASSERT_TRUE(raw) << error;
  EXPECT_EQ(raw->mode, Mode::kResources);
  ASSERT_EQ(raw->resources.size(), 3u);
  EXPECT_EQ(raw->resources[1].id, 65535);

  auto list = ParseCommandLine({"--list", "exe"}, &error);
  ASSERT_TRUE(list) << error;
  EXPECT_EQ(list->mode, Mode::kList);
  EXPECT_EQ(list->list_file, "exe");

  EXPECT_EQ(ParseCommandLine({"--help"}, &error)->mode, Mode::kHelp);
  EXPECT_EQ(ParseCommandLine({"-o", "x", "--version"}, &error)->mode, Mode::kVersion);
  EXPECT_EQ(ParseCommandLine({"-o", "x", "--", "-odd.rexx"}, &error)->program, "-odd.rexx");
}

TEST(ParseCommandLineTest, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"prog.rexx"},
      {"-o"},
      {"-o", "out"},
      {"-o", "out", "a.rexx", "b.rexx"},
      {"-o", "a", "-o", "b", "p.rexx"},
      {"-o", "out", "--bogus", "p.rexx"},
      {"-o", "out", "--library"},
      {"-o", "out", "--library", "noequals.rexx"},
      {"-o", "out", "--library", "abcdefghijklmnopqrstuvwxyz=p.rexx"},  // 26 bytes
      {"-o", "out", "--library", "=p.rexx"},
      {"-o", "out", "--library", "a b=p.rexx"},
      {"-o", "out", "--library", "a\tb=p.rexx"},
      {"-o", "out", "--library", "Foo=a.rexx", "FOO=b.rexx"},
      {"-o", "out", "--library", "name="},
      {"-o", "out", "--help-text", "h", "p.rexx"},
      {"-o", "out", "--library", "--resource", "a=p"},
      {"-o", "out", "--resource"},
      {"-o", "out", "--resource", "65536=f"},
      {"-o", "out", "--resource", "-1=f"},
      {"-o", "out", "--resource", "x=f"},
      {"-o", "out", "--resource", "=f"},
      {"-o", "out", "--resource", "1=f", "01=g"},
      {"-o", "out", "--resource", "1="},
      {"--list"},
      {"--list", "exe", "-o", "out"},
      {"--list", "exe", "more"},
      {"--list", "exe", "--launcher", "/l/plover"},
      {"--list", "exe", "--help-text", "h"},
      {"--list", "a", "--list", "b"},
      {"--list", "exe", "--self-contained"},
      {"--list", "exe", "--runtime", "/r"},
      {"-o", "out", "--runtime"},
      {"-o", "out", "--runtime", "a", "--runtime", "b", "p.rexx"},
      {"-o", "out", "--launcher", "a", "--launcher", "b", "p.rexx"},
      {"-o", "out", "--library", "--help-text", "h", "--help-text", "i", "a=p.rexx"},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    std::string error;
    EXPECT_FALSE(ParseCommandLine(args, &error)) << joined;
    EXPECT_FALSE(error.empty()) << joined;
  }
}

TEST(ParseCommandLineTest, NamesOfTwentyFiveBytesAreAccepted) {
  std::string error;
  std::string accented;  // twelve two-byte letters and one more: 25 bytes, 13 characters
  for (int i = 0; i < 12; ++i) accented += "\xc3\xa9";
  auto options = ParseCommandLine({"-o", "out", "--library", std::string(25, 'n') + "=p.rexx",
                                   accented + "x=q.rexx", "\xc3\x89=r.rexx"},
                                  &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->programs[0].name, std::string(25, 'n'));
  // Only A to Z fold: an accented capital differs from its small letter.
  EXPECT_TRUE(ParseCommandLine({"-o", "out", "--library", "\xc3\x89=a", "\xc3\xa9=b"}, &error));
  // 26 bytes, though only 13 characters.
  EXPECT_FALSE(ParseCommandLine({"-o", "out", "--library", accented + "xy=q.rexx"}, &error));
  EXPECT_NE(error.find("25 bytes"), std::string::npos) << error;
}

}  // namespace
}  // namespace tools
