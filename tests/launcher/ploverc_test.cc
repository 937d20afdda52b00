// ploverc as a user meets it: what it writes, what it refuses and how.
#include <sys/stat.h>

#include <cstdio>

#include "container/container_format.h"
#include "tests/launcher/launcher_fixture.h"

namespace launcher_tests {
namespace {

using Args = std::vector<std::string>;

// Each command line here is wrong in itself. p.rexx exists and is valid, so a missing or bad input
// cannot be the cause of a refusal. Status 2 sets these apart from the failures tested further
// down, which exit with 1.
TEST_F(LauncherTest, PlovercUsageErrorsExitWithTwo) {
  Write("p.rexx", "say 1\n");
  // Some cases sit on a rule: a library name of 26 characters is too long, Foo and FOO count as
  // the same name, and 70000 does not fit a 16-bit resource id (at most 65535).
  const Args cases[] = {
      {},
      {"p.rexx"},
      {"-o", "out"},
      {"-o", "out", "p.rexx", "p.rexx"},
      {"-o", "out", "--frobnicate", "p.rexx"},
      {"-o", "out", "--library", "p.rexx"},
      {"-o", "out", "--library", std::string(26, 'n') + "=p.rexx"},
      {"-o", "out", "--library", "=p.rexx"},
      {"-o", "out", "--library", "a b=p.rexx"},
      {"-o", "out", "--library", "Foo=p.rexx", "FOO=p.rexx"},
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
  // Checked once after the loop: a file left by one of the cases above would still be there.
  EXPECT_FALSE(std::filesystem::exists(dir() / "out"));
}

TEST_F(LauncherTest, PlovercNeverWritesOverAnInput) {
  const std::string source = "say 'keep me'\n";
  Write("p.rexx", source);
  Write("help.txt", "help\n");
  // A hard link is the same file under an unrelated name, so comparing paths, even resolved ones,
  // would not find the clash; the identity of the file has to be compared.
  std::filesystem::create_hard_link(dir() / "p.rexx", dir() / "link.rexx");
  // The output clashes with each kind of input in turn: the program under three spellings, the
  // help text, and a raw resource.
  const Args cases[] = {
      {"-o", "p.rexx", "p.rexx"},
      {"-o", "./p.rexx", "p.rexx"},
      {"-o", "link.rexx", "p.rexx"},
      {"-o", "help.txt", "--library", "--help-text", "help.txt", "a=p.rexx"},
      {"-o", "p.rexx", "--resource", "1=p.rexx"},
  };
  for (const Args& args : cases) {
    const ProcessResult result = Ploverc(args);
    // Every case starts with -o, so args[1] is the output name and tells which case failed.
    EXPECT_EQ(result.exit_code, 2) << args[1];
    EXPECT_TRUE(result.err.starts_with("ploverc: -o names an input file: ")) << result.err;
  }
  // The message alone would not show that the input survived: it could have been truncated before
  // the refusal.
  EXPECT_EQ(Read("p.rexx"), source);
  EXPECT_EQ(Read("help.txt"), "help\n");
  // Nor over the running packer (a copy of it here, with its launcher beside it).
  std::filesystem::create_directory(dir() / "bin");
  for (const char* name : {"ploverc", "plover"}) {
    std::filesystem::copy_file(testing_support::BinDir() / name, dir() / "bin" / name);
  }
  const std::string packer = Read("bin/ploverc");
  // The second spelling leads through bin/.. back to the same file, so it differs as text only.
  for (const char* out : {"bin/ploverc", "./bin/../bin/ploverc"}) {
    // The copy is started directly, since the output must name the very executable that is
    // running.
    const ProcessResult result = testing_support::RunProcess(
        {(dir() / "bin" / "ploverc").string(), "-o", out, "p.rexx"}, [&] {
          // The output names and p.rexx are relative, so the copy must start in the test's folder.
          RunOptions options;
          options.cwd = dir();
          return options;
        }());
    EXPECT_EQ(result.exit_code, 2) << out;
    EXPECT_TRUE(result.err.starts_with("ploverc: -o names an input file: ")) << result.err;
  }
  EXPECT_EQ(Read("bin/ploverc"), packer);
}

// A good output is packed first, and the failing runs that name it must leave it byte for byte as
// it was.
TEST_F(LauncherTest, PlovercFailuresExitWithOneAndLeaveTheOldOutput) {
  Write("p.rexx", "say 1\n");
  Write("bad.rexx", "say 1\n\nx = 1 +* 2\n");
  const auto out = Pack("out", {"p.rexx"});
  const std::string before = Read("out");
  // A FIFO without a writer would block an open made to read it.
  ASSERT_EQ(mkfifo((dir() / "fifo.rexx").c_str(), 0600), 0);
  // The container is recognised from its end, so losing the last byte is enough for the file to
  // count as having none.
  Write("cut", before.substr(0, before.size() - 1));
  std::string old = before;
  old[old.size() - 24] = 1;  // the format version of the trailer
  // Unlike the cut file, this one is still recognised as a container, so it gets the message about
  // an invalid one.
  Write("old", old);
  // The texts are compared as prefixes. Those that stop after "cannot open" leave out the system's
  // reason.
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
      {{"-o", "out", "/dev/zero"}, "ploverc: /dev/zero: not a regular file\n"},
      {{"-o", "out", "fifo.rexx"}, "ploverc: fifo.rexx: not a regular file\n"},
      {{"--list", "/bin/ls"}, "ploverc: /bin/ls: no program container\n"},
      {{"--list", "cut"}, "ploverc: cut: no program container\n"},
      {{"--list", "old"}, "ploverc: old: not a valid program container"},
  };
  for (const auto& [args, err] : cases) {
    ProcessResult result = Ploverc(args);
    EXPECT_EQ(result.exit_code, 1) << err;
    EXPECT_TRUE(result.err.starts_with(err)) << result.err;
  }
  EXPECT_EQ(Read("out"), before);
  // The kept output must also still run, not just hold the same bytes.
  EXPECT_EQ(Run(out).out, "1\n");
}

TEST_F(LauncherTest, PlovercListNamesADamagedResource) {
  Write("a.rexx", "say 'a'\n");
  const auto exe = Pack("lib", {"--library", "a=a.rexx"});
  std::string bytes = Read("lib");
  // Flipping a bit changes the byte whatever its value was, and the length stays the same, so the
  // index still fits and only a checksum can fail.
  bytes[PayloadStart(bytes) + 40] ^= 1;  // inside image 1
  Write("damaged", bytes);
  const ProcessResult listed = Ploverc({"--list", "damaged"});
  EXPECT_EQ(listed.exit_code, 1);
  EXPECT_NE(listed.out.find("  DAMAGED   program image \"a\"\n"), std::string::npos) << listed.out;
  // The listing goes on past the damaged image and judges each resource by itself.
  EXPECT_NE(listed.out.find("  ok        program directory, 1 program\n"), std::string::npos);
  EXPECT_EQ(listed.err, "ploverc: damaged: damaged resources (their checksums do not hold)\n");
  // The untouched original lists without error, so the status above comes from the changed bit
  // alone.
  EXPECT_EQ(Ploverc({"--list", exe.string()}).exit_code, 0);
}

// A valid index with no entry: both say so, instead of listing nothing as
// fine or running as a damaged program.
TEST_F(LauncherTest, AnEmptyContainerIsCalledEmpty) {
  const std::string packed = Read(PackProgram("full", "say 'a'\n").filename().string());
  // The launcher's own bytes, up to where the payload starts, are followed by a payload encoded
  // from no entries.
  const auto empty =
      Write("empty", packed.substr(0, PayloadStart(packed)) + container::EncodePayload({}));
  chmod(empty.c_str(), 0755);
  const ProcessResult listed = Ploverc({"--list", "empty"});
  EXPECT_EQ(listed.out, "id    size  checksum  content\n");
  EXPECT_EQ(listed.err, "ploverc: empty: an empty program container (it holds no program)\n");
  EXPECT_EQ(listed.exit_code, 1);
  const ProcessResult run = Run(empty);
  EXPECT_EQ(run.out, "Invalid Compiled REXX Program.\n");
  EXPECT_EQ(run.err, "plover: the program container is empty (it holds no program)\n");
  EXPECT_EQ(run.exit_code, 1);
  RunOptions info;
  info.env["PLOVER_INFO"] = "1";
  // Asking for the listing through the environment fails as well, with the same status as a normal
  // run.
  EXPECT_EQ(Run(empty, {}, info).exit_code, 1);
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
  // Image sizes depend on the interpreter, so they are read from the packed file. A missing image
  // gives 0 and shows up as a mismatch in the listing.
  const container::Container container = container::Container::FromBytes(Read("lib"));
  const uint32_t size1 = container.Size(1).value_or(0);
  const uint32_t size2 = container.Size(2).value_or(0);
  // The version of the interpreter that made the images, as regina -v says it.
  const ProcessResult regina = testing_support::RunProcess({"regina", "-v"});
  // Both streams are joined, so it does not matter which one the version is written to. The
  // trailing newline must go because the text is put inside a line.
  std::string version = regina.out + regina.err;
  while (!version.empty() && (version.back() == '\n' || version.back() == ' ')) version.pop_back();
  char expected[1024];
  // Images are numbered from 1 in the order of the command line. The help text is 10 bytes: "some
  // help" and its newline.
  std::snprintf(expected, sizeof expected,
                "id    size  checksum  content\n"
                "1     %5u  ok        program image \"a\", made by %s\n"
                "2     %5u  ok        program image \"b\", made by %s\n"
                "998      10  ok        help text\n"
                "999      52  ok        program directory, 2 programs\n",
                size1, version.c_str(), size2, version.c_str());
  EXPECT_EQ(listed.out, expected);
  // The argument B selects program b, so names are matched without regard to case.
  EXPECT_EQ(Run(lib, {"B"}).out, "b\n");
  // The executable tells the same through its environment, running nothing.
  RunOptions with_info;
  with_info.env["PLOVER_INFO"] = "1";
  const ProcessResult told = Run(lib, {"a"}, with_info);
  // Program a would have added its own line, so an exact match also shows that it did not run.
  EXPECT_EQ(told.out, expected);
  EXPECT_EQ(told.exit_code, 0);

  // A plain launcher carries nothing; a container can serve as the launcher
  // of another, whose payload then replaces the old one.
  EXPECT_EQ(Ploverc({"--list", Plover().string()}).exit_code, 1);  // no container
  const auto single = Pack("single", {"--launcher", "lib", "a.rexx"});
  char single_line[128];
  std::snprintf(single_line, sizeof single_line, "1     %5u  ok        program image, made by %s\n",
                size1, version.c_str());
  EXPECT_EQ(Ploverc({"--list", "single"}).out,
            std::string("id    size  checksum  content\n") + single_line);
  // With a single program the first argument selects nothing: "b" is passed over and a.rexx runs.
  EXPECT_EQ(Run(single, {"b"}).out, "a\n");
  // The size is counted from the plain launcher, not from lib: the image plus 60 bytes (4 + 24 +
  // 32). Had lib's payload stayed, the file would be larger.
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
    // Stops the test on failure, since the run below would otherwise start the output of the
    // previous source.
    ASSERT_EQ(result.exit_code, 0) << source << result.err;
    EXPECT_EQ(result.err, "");
    const ProcessResult run = Run(dir() / "p");
    EXPECT_EQ(run.exit_code, 0) << source << run.err;
    EXPECT_EQ(run.out + run.err, "") << source;
  }

  // The length 16 is needed for the last source: 7 characters, the NUL, 7 more and a newline.
  // Without it the string would end at the NUL, leaving a valid program of 7 characters.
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
    // The loop above left a good output here, which would make the check for its absence fail.
    std::filesystem::remove(dir() / "p");
    const ProcessResult result = Ploverc({"-o", "p", "p.rexx"});
    EXPECT_EQ(result.exit_code, 1) << source;
    EXPECT_EQ(result.err, err);
    EXPECT_FALSE(std::filesystem::exists(dir() / "p"));
  }
}

// Both texts go to standard output with status 0, and only their beginnings are fixed.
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
