// plover run without a terminal, as under CI: every road of the mode
// selection, the arguments and the exit status as a caller sees them.
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "container/container_format.h"
#include "tests/launcher/launcher_fixture.h"

namespace launcher_tests {
namespace {

using Args = std::vector<std::string>;

// The arguments are joined with one blank between neighbours into a single argument string, and an
// empty result counts as no argument. So x and y give "x y" and a count of 1, one empty argument
// gives a count of 0, and two empty ones leave just the blank between them, "[ ] 1".
TEST_F(LauncherTest, SingleProgramPassesEveryArgumentJoined) {
  const auto exe = PackProgram("single", kShowArguments);
  const std::pair<Args, std::string> cases[] = {
      {{}, "[] 0\n"},
      {{"x", "y"}, "[x y] 1\n"},
      {{""}, "[] 0\n"},
      {{"", ""}, "[ ] 1\n"},
      {{"two words", "\tz"}, "[two words \tz] 1\n"},
      {{"single"}, "[single] 1\n"},  // a program's name is just an argument here
  };
  for (const auto& [args, out] : cases) {
    ProcessResult result = Run(exe, args);
    EXPECT_EQ(result.out, out) << args.size();
    EXPECT_EQ(result.exit_code, 0);
  }
}

// Here the blank in front of each argument stays, the first one's too: x and y after the name
// arrive as " x y", and one empty argument as a lone blank. With nothing after the name the
// program sees no argument. SHOW also finds the entry show.
TEST_F(LauncherTest, LibraryPassesTheArgumentsAfterTheName) {
  Write("show.rexx", kShowArguments);
  const auto exe = Pack("lib", {"--library", "show=show.rexx"});
  const std::pair<Args, std::string> cases[] = {
      {{"show", "x", "y"}, "[ x y] 1\n"},
      {{"show"}, "[] 0\n"},
      {{"SHOW", ""}, "[ ] 1\n"},
  };
  for (const auto& [args, out] : cases) {
    ProcessResult result = Run(exe, args);
    EXPECT_EQ(result.out, out) << args.size();
    EXPECT_EQ(result.exit_code, 0);
  }
}

// The joined string is 300 + 1 + 2 = 303 characters long, and its last four, "a bc", show that the
// tail arrives intact as well as the length.
TEST_F(LauncherTest, ALongArgumentStringIsPassedWhole) {
  const auto exe = PackProgram("long", "say length(arg(1)) right(arg(1), 4)\n");
  ProcessResult result = Run(exe, {std::string(300, 'a'), "bc"});
  EXPECT_EQ(result.out, "303 a bc\n");
}

// The status is the low byte of a whole-number result, but a non-zero number whose low byte is 0
// gives 255: 257 gives 1, while 256 and 65536 give 255. A result that is not a whole number gives
// 255 too, an empty or absent one 0. Of the 250 ones only the last eight digits matter, since 10^8
// is a multiple of 256: 11111111 - 43402 * 256 = 199.
TEST_F(LauncherTest, ExitStatusFollowsTheReturnCode) {
  const std::pair<std::string, int> cases[] = {
      {"exit 3", 3},
      {"exit -1", 255},
      {"exit 256", 255},
      {"exit -256", 255},
      {"exit 257", 1},
      {"exit 0", 0},
      {"exit", 0},
      {"nop", 0},
      {"return 7", 7},
      // Beyond the interpreter's 16-bit return code, and in other notations.
      {"exit 65536", 255},
      {"exit -65536", 255},
      {"exit 2147483648", 255},
      {"exit 1E+2", 100},
      {"numeric digits 2; exit 50*2", 100},
      {"exit 'abc'", 255},
      {"exit 1.9", 255},
      {"exit ''", 0},
      {"exit copies(1, 250)", 199},  // longer than the result buffer
  };
  for (const auto& [clause, status] : cases) {
    // The line "ran" comes before the clause, so a status from a program that did not start cannot
    // pass for the expected one. With nop the program runs off its end.
    const auto exe = PackProgram("rc", "say 'ran'\n" + clause + "\n");
    ProcessResult result = Run(exe);
    EXPECT_EQ(result.exit_code, status) << clause;
    EXPECT_EQ(result.out, "ran\n") << clause;
  }
}

// Adding 1 to 'a' raises error 41 in the second clause, so the third does not run and "before" is
// all of standard output. The message goes to standard error, and the status is -41 + 256 = 215.
TEST_F(LauncherTest, AnUntrappedErrorEndsWithItsOwnStatus) {
  const auto exe = PackProgram("error", "say 'before'\nx = 'a' + 1\nsay 'after'\n");
  ProcessResult result = Run(exe);
  EXPECT_EQ(result.exit_code, 215);  // low byte of -41
  EXPECT_EQ(result.out, "before\n");
  EXPECT_NE(result.err.find("Error 41"), std::string::npos) << result.err;
}

TEST_F(LauncherTest, AnUnknownRoutineIsErrorFortyThreeNotAShellCommand) {
  // Were the routine run as a command, this script would leave its mark.
  auto script = Write("bin/TOUCHME", "#!/bin/sh\necho ran > \"$HOME_MARK\"\n");
  // The script has to be executable and, below, its folder first in PATH; otherwise a command
  // lookup would fail as well and the absent mark would prove nothing.
  chmod(script.c_str(), 0755);
  // REXX turns the name in the call into upper case, so the script that a command lookup would
  // have to find is TOUCHME.
  const auto exe = PackProgram("unknown", "call touchme\nsay 'after'\n");
  RunOptions options;
  options.env = {{"PATH", (dir() / "bin").string() + ":/usr/bin:/bin"},
                 {"HOME_MARK", (dir() / "mark").string()}};
  ProcessResult result = Run(exe, {}, options);
  EXPECT_EQ(result.exit_code, 213);  // low byte of -43
  EXPECT_NE(result.err.find("Error 43"), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(std::filesystem::exists(dir() / "mark"));

  // The same error can be trapped: SIGNAL ON SYNTAX jumps to the label with the error number, 43,
  // in RC. The status is then the handler's own 9 instead of 213.
  const auto trapped = PackProgram(
      "trapped", "signal on syntax\nx = nosuch()\nexit 1\nsyntax: say 'trapped' rc\nexit 9\n");
  result = Run(trapped, {}, options);
  EXPECT_EQ(result.out, "trapped 43\n");
  EXPECT_EQ(result.exit_code, 9);
}

TEST_F(LauncherTest, ElementZeroIsTheRealPathOfTheExecutable) {
  const auto exe = PackProgram("whoami", "parse source . how name\nsay how name\n");
  std::filesystem::create_directory(dir() / "links");
  std::filesystem::create_symlink(exe, dir() / "links" / "alias");
  // Canonical, because the test folder may itself be reached through a link, while the program
  // reports the fully resolved path.
  const std::string real = std::filesystem::canonical(exe).string();
  EXPECT_EQ(Run(dir() / "links" / "alias").out, "SUBROUTINE " + real + "\n");
  // A relative name from another working folder must give the same absolute path; a launcher that
  // passed on the name it was started by would show "./alias".
  RunOptions in_links;
  in_links.cwd = dir() / "links";
  EXPECT_EQ(Run("./alias", {}, in_links).out, "SUBROUTINE " + real + "\n");
}

// A container with image 2 but neither image 1 nor a directory (resource 999) is neither a single
// program nor a library. The answer is the same with and without arguments, and it goes to
// standard output.
TEST_F(LauncherTest, WithoutImageOneTheProgramIsInvalid) {
  Write("two", Image("say 'two'\n"));
  const std::filesystem::path cases[] = {Pack("no-image-one", {"--resource", "2=two"})};
  for (const auto& exe : cases) {
    for (const Args& args : {Args{}, Args{"x"}}) {
      ProcessResult result = Run(exe, args);
      EXPECT_EQ(result.out, "Invalid Compiled REXX Program.\n") << exe;
      EXPECT_EQ(result.exit_code, 1) << exe;
    }
  }
}

// ploverc packs these bytes as they are, so the container is in order and it is the image's
// content that is refused. Unlike the message for an absent image, the reason goes to standard
// error, and standard output stays empty.
TEST_F(LauncherTest, ARefusedImageFailsWithAReason) {
  const std::string good = Image("say 'never'\n");
  const std::pair<std::string, std::string> cases[] = {
      {"garbage", "\x01\x02 not a program at all"},
      {"empty", ""},
      {"source", "say 'source is no image'\n"},
      {"cut", good.substr(0, good.size() / 2)},
  };
  for (const auto& [name, bytes] : cases) {
    // The case name is the resource's file name, and the executable adds ".exe" to it so that
    // packing does not overwrite its own input.
    Write(name, bytes);
    const auto exe = Pack(name + ".exe", {"--resource", "1=" + name});
    ProcessResult result = Run(exe);
    EXPECT_NE(result.exit_code, 0) << name;
    EXPECT_EQ(result.out, "") << name;
    EXPECT_TRUE(result.err.starts_with("plover: ")) << name << ": " << result.err;
  }
}

// Letters a to z match in either case, and other bytes must be equal: 0xE4 does not find 0xC4,
// though Latin-1 has them as one letter in two cases. Blanks and length count too, so "trail"
// misses "trail " and 24 letters miss the name of 25.
TEST_F(LauncherTest, LibraryLookupFoldsOnlyAToZ) {
  // A hand-made directory: ploverc refuses a name with a blank, which one may
  // still hold.
  Write("p", Image("parse source . . name\nsay 'ran' arg()\n"));
  Write("dir", Directory({"hello", "trail ", "\xC4rger", std::string(25, 'L')}));
  // Entry n of the directory, counted from 1, names image n, so each of the four names needs an
  // image of its own.
  const auto exe = Pack("lib", {"--resource", "1=p", "2=p", "3=p", "4=p", "999=dir"});
  const std::pair<std::string, int> cases[] = {
      {"HELLO", 0},
      {"hello", 0},
      {"hElLo", 0},
      {"hello ", 20},
      {"trail", 20},
      {"trail ", 0},
      {"TRAIL ", 0},
      {"\xE4rger", 20},
      {"\xC4RGER", 0},
      {"\xC4rger", 0},
      {std::string(25, 'l'), 0},
      {std::string(24, 'l'), 20},
      {"", 20},
  };
  for (const auto& [name, status] : cases) {
    ProcessResult result = Run(exe, {name});
    EXPECT_EQ(result.exit_code, status) << "[" << name << "]";
    // The count is 0 because the name is used up by the lookup and is not passed on as an
    // argument.
    EXPECT_EQ(result.out, status == 0 ? "ran 0\n" : "REXX Program Not Found.\n")
        << "[" << name << "]";
  }
}

// The lookup goes on past a matching entry whose image is absent: "same" matches entry 1, which
// has no image here, and then entry 3, "SAME", which runs image 3.
TEST_F(LauncherTest, ASecondEntryOfTheSameNameRunsWhenTheFirstImageIsMissing) {
  Write("two", Image("say 'image two'\n"));
  Write("three", Image("say 'image three'\n"));
  Write("dir", Directory({"same", "other", "SAME"}));
  const auto exe = Pack("lib", {"--resource", "2=two", "3=three", "999=dir"});
  EXPECT_EQ(Run(exe, {"same"}).out, "image three\n");
  EXPECT_EQ(Run(exe, {"other"}).out, "image two\n");
}

// An entry takes 26 bytes, and the number of entries is the directory's size divided by 26,
// rounded down. So 60 bytes hold two entries, with the last 8 bytes ignored, and 25 bytes hold
// none.
TEST_F(LauncherTest, DirectorySizesGiveWholeEntriesOnly) {
  Write("one", Image("say 'one'\n"));
  Write("two", Image("say 'two'\n"));
  const std::string two_entries = Directory({"first", "second"});
  const std::pair<std::string, std::string> cases[] = {
      {two_entries, "first\nsecond\n"},               // 52 bytes
      {two_entries + "thirdxxx", "first\nsecond\n"},  // 60 bytes
      {two_entries.substr(0, 25), ""},                // 25 bytes
  };
  const std::string heading = "Compiled PLOVER Lib.\nAvailable Programs:\n";
  for (const auto& [directory, names] : cases) {
    Write("dir", directory);
    const auto exe = Pack("lib", {"--resource", "1=one", "2=two", "999=dir"});
    ProcessResult listed = Run(exe);
    EXPECT_EQ(listed.out, heading + names) << directory.size();
    EXPECT_EQ(listed.exit_code, 12);
    // With the 25-byte directory nothing has a name, so "second" is not found although its image
    // is in the file.
    ProcessResult second = Run(exe, {"second"});
    EXPECT_EQ(second.out, names.empty() ? "REXX Program Not Found.\n" : "two\n")
        << directory.size();
    EXPECT_EQ(second.exit_code, names.empty() ? 20 : 0) << directory.size();
    // A directory makes a library: image 1 does not run by itself.
    EXPECT_EQ(Run(exe, {"x"}).exit_code, 20);
  }
}

// An empty argument is a name to look up, while no argument at all asks for the listing, where the
// empty name shows as a blank line.
TEST_F(LauncherTest, AnEmptyNameIsListedAndMatchedByAnEmptyArgument) {
  Write("p", Image("say 'empty one'\n"));
  Write("q", Image("say 'named'\n"));
  Write("dir", Directory({"", "q"}));
  const auto exe = Pack("lib", {"--resource", "1=p", "2=q", "999=dir"});
  EXPECT_EQ(Run(exe).out, "Compiled PLOVER Lib.\nAvailable Programs:\n\nq\n");
  EXPECT_EQ(Run(exe, {""}).out, "empty one\n");
}

TEST_F(LauncherTest, WithoutATerminalTheHelpTextPagesWithoutWaiting) {
  Write("p.rexx", "say 'p'\n");
  std::string help;
  for (int i = 1; i <= 45; ++i) help += "line " + std::to_string(i) + "\n";
  Write("help.txt", help);
  const auto exe = Pack("lib", {"--library", "--help-text", "help.txt", "p=p.rexx"});
  ProcessResult result = Run(exe);
  // Status 12 is that of a library run without a name, with a help text or without. The help text
  // takes the place of the list of programs, which is why no heading appears in the output below.
  EXPECT_EQ(result.exit_code, 12);
  // The help text goes to the screen, which is not there; the prompts go to
  // standard output.
  EXPECT_EQ(result.out, "\nPress any key for more...\n\nPress any key for more...\n");
}

// Each case changes one byte so that a number in the index or trailer no longer fits the file.
// Such a container counts as holding no program: the run ends with the usual message and status 1.
TEST_F(LauncherTest, DamagedContainersHaveNoProgram) {
  const auto exe = PackProgram("good", "say 'fine'\n");
  const std::string file = Read("good");
  // The unchanged file has to run, or the refusals below would say nothing about the changed byte.
  ASSERT_EQ(Run(exe).out, "fine\n");
  // Byte `at` of the image's index entry or of the trailer, the last 16 + 32
  // bytes of the file.
  auto entry_byte = [&](size_t at, char value) {
    std::string bytes = file;
    // The last index entry is the image's own as long as the program is packed with no other
    // resource beside it.
    bytes[bytes.size() - 48 + at] = value;
    return bytes;
  };
  auto trailer_byte = [&](size_t at, char value) {
    std::string bytes = file;
    bytes[bytes.size() - 32 + at] = value;
    return bytes;
  };
  // The positions are the start of a field plus the byte within it: 4 + 3 is the fourth byte of
  // the size, 8 + 5 the sixth of the offset, 24 + 2 the third of the payload size and 12 + 3 the
  // fourth of the count.
  const std::pair<std::string, std::string> cases[] = {
      {"lying size", entry_byte(4 + 3, '\x7f')},
      {"lying offset", entry_byte(8 + 5, '\x01')},
      {"lying payload size", trailer_byte(24 + 2, '\x10')},
      {"huge count", trailer_byte(12 + 3, '\xff')},
  };
  for (const auto& [name, bytes] : cases) {
    const auto damaged = Write(name, bytes);
    chmod(damaged.c_str(), 0755);
    ProcessResult result = Run(damaged);
    EXPECT_EQ(result.out, "Invalid Compiled REXX Program.\n") << name;
    EXPECT_EQ(result.exit_code, 1) << name;
  }
}

// What damage costs depends on the resource. A damaged image counts as absent, so a single program
// is invalid, while a library loses that entry alone and may run a later one of the same name. A
// damaged directory (999) makes the whole file invalid instead of letting image 1 run as a single
// program. A damaged help text (998) gives way to the list of names.
TEST_F(LauncherTest, ADamagedResourceNeverReachesTheInterpreter) {
  Write("a.rexx", "say 'a'\n");
  Write("b.rexx", "say 'b'\n");
  Write("help.txt", "help\n");
  const auto single = PackProgram("single", "say 'single'\n");
  const auto library =
      Pack("lib", {"--library", "--help-text", "help.txt", "a=a.rexx", "b=b.rexx"});
  Write("twice.img", Image("say 'whole'\n"));
  Write("dir", Directory({"same", "same"}));
  const auto twice = Pack("twice", {"--resource", "1=twice.img", "2=twice.img", "999=dir"});
  // Flips one bit of a resource of `exe` and writes the result as `name`.
  auto damage = [&](const std::filesystem::path& exe, uint16_t id, const std::string& name) {
    // The file is read back by its name alone, so `exe` must lie directly in the test folder. The
    // flip is made in a copy, which leaves the packed file whole for the next case.
    std::string bytes = Read(exe.filename().string());
    const container::Container container = container::Container::FromBytes(bytes);
    for (const container::IndexEntry& entry : container.entries()) {
      if (entry.id == id) bytes[entry.offset + entry.size / 2] ^= 0x20;
    }
    auto damaged = Write(name, bytes);
    chmod(damaged.c_str(), 0755);
    return damaged;
  };
  struct Case {
    std::filesystem::path exe;
    Args args;
    int status;
    std::string out;
  };
  // The damaged files are all written while this table is built, before the first run. Two names
  // come up twice, each time with the same bytes, so the second write changes nothing.
  const Case cases[] = {
      {damage(single, 1, "single-image"), {}, 1, "Invalid Compiled REXX Program.\n"},
      {damage(library, 1, "lib-image"), {"a"}, 20, "REXX Program Not Found.\n"},
      {damage(library, 1, "lib-image"), {"b"}, 0, "b\n"},
      {damage(twice, 1, "twice-first"), {"same"}, 0, "whole\n"},
      {damage(library, 999, "lib-directory"), {"a"}, 1, "Invalid Compiled REXX Program.\n"},
      {damage(library, 999, "lib-directory"), {}, 1, "Invalid Compiled REXX Program.\n"},
      {damage(library, 998, "lib-help"),
       {},
       12,
       "Compiled PLOVER Lib.\nAvailable Programs:\na\nb\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = Run(c.exe, c.args);
    EXPECT_EQ(result.exit_code, c.status) << c.exe.filename();
    EXPECT_EQ(result.out, c.out) << c.exe.filename();
  }
}

// Bits flipped at random places inside the images of a library: every run is
// refused with the launcher's message, never a crash, a hang or a program
// that runs damaged.
TEST_F(LauncherTest, FlippedBitsInsideImagesAreAlwaysRefused) {
  Write("a.rexx", "say 'a' arg(1)\nexit 3\n");
  Write("b.rexx", "do i = 1 to 3; say i; end\n");
  const auto library = Pack("lib", {"--library", "a=a.rexx", "b=b.rexx"});
  const std::string file = Read("lib");
  // The index is read once from the whole file; its offsets hold for every copy, because flipping
  // a bit moves nothing.
  const container::Container container = container::Container::FromBytes(file);
  std::vector<container::IndexEntry> images;
  for (const container::IndexEntry& entry : container.entries()) {
    if (entry.id == 1 || entry.id == 2) images.push_back(entry);
  }
  // The loop below takes images[0] and images[1] in turn, thirty flips each, so both must be
  // there.
  ASSERT_EQ(images.size(), 2u);
  std::mt19937 random(20261222);  // fixed, so that a failure can be run again
  for (int flip = 0; flip < 60; ++flip) {
    const container::IndexEntry& image = images[static_cast<size_t>(flip) % 2];
    const size_t at = image.offset + random() % image.size;
    const int bit = static_cast<int>(random() % 8);
    std::string bytes = file;
    // An exclusive or with a single set bit changes the byte whatever it holds (bit 5 turns 0x41
    // into 0x61), so no round runs an undamaged image.
    bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
    const auto damaged = Write("flipped", bytes);
    chmod(damaged.c_str(), 0755);
    // The library numbers its programs in the order given, so image 1 is a. Undamaged, a would end
    // with 3 and b with 0, so status 20 cannot be the program's own.
    const ProcessResult result = Run(damaged, {image.id == 1 ? "a" : "b"});
    EXPECT_EQ(result.exit_code, 20) << "byte " << at << " bit " << bit;
    EXPECT_EQ(result.out, "REXX Program Not Found.\n") << "byte " << at << " bit " << bit;
  }
}

// The launcher finds its program inside its own executable file. Each part below takes away either
// the container or the means of reading that file, and expects a message on standard error and
// status 1.
TEST_F(LauncherTest, AnExecutableThatCannotReadItselfSaysWhy) {
  const auto exe = PackProgram("hello", "say 'hello'\n");
  const std::string stripped_message = "plover: no program container (was the file stripped?)\n";
  // A launcher that was never packed, and a packed one whose payload strip cut off.
  const ProcessResult bare = Run(Plover());
  EXPECT_EQ(bare.err, stripped_message);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.exit_code, 1);
  // strip rewrites the file in place, so it gets a copy; the later parts still need `exe` whole.
  std::filesystem::copy_file(exe, dir() / "stripped");
  ASSERT_EQ(Run("/usr/bin/strip", {(dir() / "stripped").string()}).exit_code, 0);
  const ProcessResult stripped = Run(dir() / "stripped");
  EXPECT_EQ(stripped.err, stripped_message);
  EXPECT_EQ(stripped.exit_code, 1);
  // A file cut short has lost its container the same way.
  const std::string whole = Read("hello");
  // This keeps the launcher itself and ten bytes of the payload: the file can still be started,
  // but the trailer at its end is gone.
  const auto cut = Write("cut", whole.substr(0, PayloadStart(whole) + 10));
  chmod(cut.c_str(), 0755);
  EXPECT_EQ(Run(cut).err, stripped_message);

  // Execute-only: root may read anything, so the run is made as nobody.
  std::filesystem::create_directory(dir() / "xonly");
  std::filesystem::copy_file(exe, dir() / "xonly" / "hello");
  // As root the file is root's and nobody comes under the last digit, so 0711 leaves that user
  // execute alone. Otherwise the caller owns the file, and the owner's digit must lack read as
  // well, hence 0111.
  chmod((dir() / "xonly" / "hello").c_str(), getuid() == 0 ? 0711 : 0111);
  // Nobody needs search permission on this folder and on the one above it to reach the file.
  // Without it the start itself would fail, and the launcher could not report anything.
  chmod((dir() / "xonly").c_str(), 0711);
  chmod(dir().c_str(), 0711);
  const std::string xonly = (dir() / "xonly" / "hello").string();
  const ProcessResult denied =
      getuid() == 0 ? Run("/usr/bin/setpriv",
                          {"--reuid=65534", "--regid=65534", "--clear-groups", "--", xonly})
                    : Run(xonly);
  EXPECT_EQ(denied.err, "plover: cannot read its own executable: Permission denied\n");
  EXPECT_EQ(denied.out, "");
  EXPECT_EQ(denied.exit_code, 1);
  chmod(dir().c_str(), 0700);

  // Without /proc (as in a bare chroot); hiding it needs a mount namespace.
  if (NamespacePrefix().empty()) {
    GTEST_SKIP() << "no mount namespace to hide /proc in: neither unshare --mount "
                    "--map-root-user nor unshare --mount works here";
  }
  std::vector<std::string> hidden = NamespacePrefix();
  // The path after the script becomes the shell's $0, and exec puts the launcher in the shell's
  // place. The empty tmpfs covers /proc inside the new mount namespace, not outside it.
  hidden.insert(hidden.end(),
                {"--fork", "sh", "-c", "mount -t tmpfs none /proc && exec \"$0\"", exe.string()});
  const ProcessResult no_proc = testing_support::RunProcess(hidden, SystemPath());
  // (A sanitizer build adds its own complaints about the missing /proc.)
  EXPECT_NE(no_proc.err.find("plover: cannot read its own executable: No such file or directory "
                             "(is /proc mounted?)\n"),
            std::string::npos)
      << no_proc.err;
  EXPECT_EQ(no_proc.exit_code, 1);
}

// A newly opened file gets the lowest free descriptor. With standard input closed, the launcher's
// own executable could become descriptor 0, and the program would then read its first four bytes
// as input, 7F454C46 in hex for an ELF file.
TEST_F(LauncherTest, ClosedStandardDescriptorsAreNeverTheProgramsFiles) {
  const auto reader = PackProgram("reader", "call lineout 'got.txt', c2x(charin(, , 4))\n");
  EXPECT_EQ(Run("/bin/sh", {"-c", "exec \"$0\" <&-", reader.string()}).exit_code, 0);
  EXPECT_EQ(Read("got.txt"), "\n");  // nothing, not the executable's first bytes
  // With all three closed, out.txt could likewise become descriptor 1 and take in the text of SAY,
  // so the file must hold the LINEOUT line and nothing else.
  const auto writer =
      PackProgram("writer", "call lineout 'out.txt', 'data'\nsay 'to standard output'\n");
  EXPECT_EQ(Run("/bin/sh", {"-c", "exec \"$0\" <&- >&- 2>&-", writer.string()}).exit_code, 0);
  EXPECT_EQ(Read("out.txt"), "data\n");
}

// Regina running the same script is the yardstick for output, status, trace and error report.
// SOURCELINE() gives the number of lines, 3, and SOURCELINE(2) the second one; both need the text
// at run time.
TEST_F(LauncherTest, KeptSourceShowsTheProgramsTextAsReginaDoes) {
  const std::string source =
      "say sourceline() sourceline(2)\n"
      "trace r; y = 1 + 1; trace o\n"
      "x = 'a' + 1\n";
  Write("p.rexx", source);
  const auto kept = Pack("kept", {"--keep-source", "p.rexx"});
  const auto bare = Pack("bare", {"p.rexx"});
  const ProcessResult with_source = Run(kept);
  const ProcessResult by_regina =
      testing_support::RunProcess({"regina", (dir() / "p.rexx").string()}, [&] {
        RunOptions options;
        options.cwd = dir();
        return options;
      }());
  EXPECT_EQ(with_source.exit_code, 215);
  EXPECT_EQ(with_source.exit_code, by_regina.exit_code);
  EXPECT_EQ(with_source.out, by_regina.out);
  EXPECT_EQ(with_source.out, "3 trace r; y = 1 + 1; trace o\n");
  // The same report and trace, but for the name of the file that ran.
  std::string expected = by_regina.err;
  const std::string script = (dir() / "p.rexx").string();
  // Each search starts again from the beginning. The loop ends because the path put in, that of
  // kept, does not contain the script's path.
  for (size_t at; (at = expected.find(script)) != std::string::npos;) {
    expected.replace(at, script.size(), std::filesystem::canonical(kept).string());
  }
  EXPECT_EQ(with_source.err, expected);
  EXPECT_NE(with_source.err.find("     3 +++ x = 'a' + 1\n"), std::string::npos) << with_source.err;
  EXPECT_NE(Ploverc({"--list", "kept"}).out.find("  ok        source text of the program\n"),
            std::string::npos);
  // Without the source the image alone runs, as before.
  const ProcessResult without = Run(bare);
  EXPECT_NE(without.err.find("Error 40"), std::string::npos) << without.err;  // SOURCELINE(2)
  // Keeping the source costs its bytes, stored as they are, and one more index entry.
  EXPECT_EQ(Read("bare").size() + source.size(), Read("kept").size() - container::kIndexEntrySize);
}

// Run end to end, the samples show the rules above once more: SUM finds sum, and args gets its
// string with the leading blank, which counts as one argument holding two words.
TEST_F(LauncherTest, TheSampleLibraryPacksAndRuns) {
  const auto samples = testing_support::SourceDir() / "examples" / "library";
  const auto exe = Pack("samples", {"--library", "--help-text", (samples / "help.txt").string(),
                                    "hello=" + (samples / "hello.rexx").string(),
                                    "args=" + (samples / "args.rexx").string(),
                                    "sum=" + (samples / "sum.rexx").string()});
  EXPECT_EQ(Run(exe, {"hello", "there"}).out, "Hello, there!\n");
  EXPECT_EQ(Run(exe, {"SUM", "1", "2", "3.5"}).out, "6.5\n");
  // A status of 1 tells the sample's own exit from a failed lookup, which would give 20.
  EXPECT_EQ(Run(exe, {"sum", "1", "x"}).exit_code, 1);
  EXPECT_EQ(Run(exe, {"args", "a", "b"}).out,
            "Argument count: 1\nArgument string: [ a b]\n  word 1: a\n  word 2: b\n");
  EXPECT_EQ(Run(exe).exit_code, 12);
}

}  // namespace
}  // namespace launcher_tests
