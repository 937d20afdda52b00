// ploverc as a user meets it: what it writes, what it refuses and how.
#include <sys/stat.h>

#include "tests/launcher/launcher_fixture.h"

namespace launcher_tests {
namespace {

using Args = std::vector<std::string>;

TEST_F(LauncherTest, PlovercUsageErrorsExitWithTwo) {
  Write("p.rexx", "say 1\n");
  const Args cases[] = {
      {},
      {"p.rexx"},
      {"-o", "out"},
      {"-o", "out", "p.rexx", "p.rexx"},
      {"-o", "out", "--frobnicate", "p.rexx"},
      {"-o", "out", "--library", "p.rexx"},
      {"-o", "out", "--library", std::string(26, 'n') + "=p.rexx"},
      {"-o", "out", "--resource", "70000=p.rexx"},
      {"-o", "out", "--resource", "1=p.rexx", "1=p.rexx"},
      {"-o", "out", "--help-text", "p.rexx", "p.rexx"},
      {"--list"},
  };
  for (const Args& args : cases) {
    ProcessResult result = Ploverc(args);
    EXPECT_EQ(result.exit_code, 2) << args.size();
    EXPECT_TRUE(result.err.starts_with("ploverc: ")) << result.err;
    EXPECT_EQ(result.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir() / "out"));
}

TEST_F(LauncherTest, PlovercFailuresExitWithOneAndLeaveTheOldOutput) {
  Write("p.rexx", "say 1\n");
  Write("bad.rexx", "say 1\n\nx = 1 +* 2\n");
  const auto out = Pack("out", {"p.rexx"});
  const std::string before = Read("out");
  const std::pair<Args, std::string> cases[] = {
      {{"-o", "out", "bad.rexx"}, "ploverc: bad.rexx:3: Error 35: Invalid expression\n"},
      {{"-o", "out", "missing.rexx"}, "ploverc: missing.rexx: cannot open: "},
      {{"-o", "out", "--library", "a=p.rexx", "b=bad.rexx"}, "ploverc: bad.rexx:3: Error 35:"},
      {{"-o", "out", "--library", "--help-text", "nohelp", "a=p.rexx"},
       "ploverc: nohelp: cannot open"},
      {{"-o", "out", "--resource", "1=nofile"}, "ploverc: nofile: cannot open"},
      {{"-o", "out", "--launcher", "/nonexistent/plover", "p.rexx"},
       "ploverc: launcher /nonexistent"},
      {{"-o", "no/such/folder/out", "p.rexx"}, "ploverc: "},
      {{"--list", "nothing-here"}, "ploverc: nothing-here: cannot open"},
      {{"--list", "."}, "ploverc: .: is a directory\n"},
  };
  for (const auto& [args, err] : cases) {
    ProcessResult result = Ploverc(args);
    EXPECT_EQ(result.exit_code, 1) << err;
    EXPECT_TRUE(result.err.starts_with(err)) << result.err;
  }
  EXPECT_EQ(Read("out"), before);
  EXPECT_EQ(Run(out).out, "1\n");
}

TEST_F(LauncherTest, PlovercWritesARunnableContainerAndListsIt) {
  Write("a.rexx", "say 'a'\n");
  Write("b.rexx", "say 'b'\n");
  Write("help.txt", "some help\n");
  const auto lib = Pack("lib", {"--library", "--help-text", "help.txt", "a=a.rexx", "b=b.rexx"});
  struct stat info;
  ASSERT_EQ(stat(lib.c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);

  ProcessResult listed = Ploverc({"--list", "lib"});
  EXPECT_EQ(listed.exit_code, 0);
  unsigned size1 = 0, size2 = 0;
  ASSERT_EQ(std::sscanf(listed.out.c_str(), "1 %u\n2 %u\n", &size1, &size2), 2) << listed.out;
  EXPECT_EQ(listed.out,
            "1 " + std::to_string(size1) + "\n2 " + std::to_string(size2) + "\n998 10\n999 52\n");
  EXPECT_EQ(Run(lib, {"B"}).out, "b\n");

  // A plain launcher carries nothing; a container can serve as the launcher
  // of another, whose payload then replaces the old one.
  EXPECT_EQ(Ploverc({"--list", Plover().string()}).out, "");
  const auto single = Pack("single", {"--launcher", "lib", "a.rexx"});
  EXPECT_EQ(Ploverc({"--list", "single"}).out, "1 " + std::to_string(size1) + "\n");
  EXPECT_EQ(Run(single, {"b"}).out, "a\n");
  EXPECT_EQ(std::filesystem::file_size(single),
            std::filesystem::file_size(Plover()) + size1 + 4 + 24 + 32);
}

// The interpreter's tokeniser crashes on a program without clauses (which
// regina itself runs with status 0) and on some sources that hold nothing but
// a stray character; ploverc packs the first and reports the second.
TEST_F(LauncherTest, PlovercPacksProgramsWithoutClausesAndSurvivesTheTokeniser) {
  const std::string packed[] = {"", "\n\n", "/* c */\n", ";\n", "-- c\n", "#!/usr/bin/regina\n"};
  for (const std::string& source : packed) {
    Write("p.rexx", source);
    const ProcessResult result = Ploverc({"-o", "p", "p.rexx"});
    ASSERT_EQ(result.exit_code, 0) << source << result.err;
    EXPECT_EQ(result.err, "");
    const ProcessResult run = Run(dir() / "p");
    EXPECT_EQ(run.exit_code, 0) << source << run.err;
    EXPECT_EQ(run.out + run.err, "") << source;
  }

  const std::pair<std::string, std::string> refused[] = {
      {",",
       "ploverc: p.rexx: the REXX interpreter crashed while tokenising it "
       "(Segmentation fault)\n"},
      {"\x1a",
       "ploverc: p.rexx: the REXX interpreter crashed while tokenising it "
       "(Segmentation fault)\n"},
      // The interpreter would drop what follows the NUL and pack the rest.
      {std::string("say 'a'\0say 'b'\n", 16),
       "ploverc: p.rexx:1: Error 13: Invalid character in program\n"},
  };
  for (const auto& [source, err] : refused) {
    Write("p.rexx", source);
    std::filesystem::remove(dir() / "p");
    const ProcessResult result = Ploverc({"-o", "p", "p.rexx"});
    EXPECT_EQ(result.exit_code, 1) << source;
    EXPECT_EQ(result.err, err);
    EXPECT_FALSE(std::filesystem::exists(dir() / "p"));
  }
}

TEST_F(LauncherTest, PlovercHelpAndVersion) {
  ProcessResult help = Ploverc({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.out.starts_with("usage: ploverc -o OUT")) << help.out;
  ProcessResult version = Ploverc({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_TRUE(version.out.starts_with("ploverc ")) << version.out;
}

}  // namespace
}  // namespace launcher_tests
