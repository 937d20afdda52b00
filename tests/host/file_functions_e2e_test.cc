// SysMkDir, SysRmDir, SysFileDelete and SysFileTree's attribute masks as a
// program sees them: probe programs packed with ploverc, run through plover,
// their results against the OS/2 error numbers.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "tests/support/held_write_lock.h"
#include "tests/support/packing.h"

namespace host_tests {
namespace {

using testing_support::ProcessResult;
using testing_support::RunOptions;
using PackedProgramTest = testing_support::PackingTest;

namespace fs = std::filesystem;

TEST_F(PackedProgramTest, FileFunctionsAnswerWithOs2ErrorNumbers) {
  Write("work/plain.msg", "plain");
  Write("work/ro.msg", "read-only");
  fs::permissions(dir() / "work/ro.msg", fs::perms(0444));
  const auto exe =
      PackProgram("files",
                  "signal on syntax\n"
                  "say SysMkDir('tree') SysMkDir('tree') SysMkDir('no/tree') SysMkDir('')\n"
                  "say SysMkDir('tree/with blank') SysMkDir(copies('n', 256))\n"
                  "say SysFileDelete('tree') SysFileDelete('gone') SysFileDelete('no/gone')"
                  " SysFileDelete('ro.msg')\n"
                  "say SysRmDir('tree') SysRmDir('tree/with blank') SysRmDir('tree')"
                  " SysRmDir('tree') SysRmDir('.') SysRmDir('plain.msg')\n"
                  "say SysFileTree('*.msg', 'f.', 'FO', '***+*') f.0 f.1\n"
                  "say SysFileTree('*.msg', 'f.', 'F', , '***-*') f.0\n"
                  "say SysFileTree('*.msg', 'f.', 'FO', '***+*') f.0\n"
                  "say SysFileDelete('ro.msg') SysFileDelete('plain.msg')\n"
                  "f.0 = 7; f.1 = 'stale'\n"
                  "say SysFileTree('no/such/*', 'f.') f.0\n"
                  "say SysFileTree(copies('n', 256)'/*', 'f.') f.0\n"
                  "say sysmkdir('lower') sysrmdir('LOWER') SYSRMDIR('lower')\n"
                  "name = SysTempFileName('tree-????.tmp')\n"
                  "say length(name) verify(substr(name, 6, 4), '0123456789')"
                  " SysTempFileName('plain', '#') (SysTempFileName('gone.###', '#') <> '')\n"
                  "say SysFileTree('*', 'f.', 'B', '**')\n"
                  "exit\n"
                  "syntax: say 'SYNTAX' rc; exit 40\n");
  const ProcessResult result = RunIn(exe, dir() / "work");
  const std::string work = (dir() / "work").string();
  EXPECT_EQ(result.out,
            "0 5 3 87\n"
            "0 206\n"
            "5 2 3 5\n"
            "5 0 0 2 16 3\n"
            "0 1 " +
                work +
                "/ro.msg\n"
                "0 2\n"
                "0 0\n"
                "0 0\n"
                "3 0\n"
                "206 0\n"
                "0 2 0\n"
                "13 0 plain 1\n"
                "SYNTAX 40\n")
      << result.err;
  EXPECT_EQ(result.exit_code, 40);
  EXPECT_FALSE(fs::exists(dir() / "work/tree"));
  EXPECT_TRUE(fs::is_empty(dir() / "work"));
}

// A listing longer than the batches the stem is set in: every line under
// its own number, in name order, across the batches' edges.
TEST_F(PackedProgramTest, FileTreeSetsEveryLineOfALongListing) {
  constexpr int kFiles = 600;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "work/m%03d.msg", i);
    Write(name, "x");
  }
  const auto exe =
      PackProgram("long",
                  "f.601 = 'kept'\n"
                  "say SysFileTree('*.msg', 'f.', 'FO') f.0\n"
                  "wrong = 0\n"
                  "do i = 1 to f.0\n"
                  "  if f.i \\== directory()'/m'right(i - 1, 3, '0')'.msg' then wrong = wrong + 1\n"
                  "end\n"
                  "say wrong f.601\n"
                  "say SysFileTree('m25*.msg', 'f.', 'F') f.0 word(f.1, 5) word(f.10, 5) f.11\n");
  const ProcessResult result = RunIn(exe, dir() / "work");
  const std::string work = (dir() / "work").string();
  // Only stem.0 to stem.n are set: f.11 is still the first listing's line.
  EXPECT_EQ(result.out, "0 600\n0 kept\n0 10 " + work + "/m250.msg " + work + "/m259.msg " + work +
                            "/m010.msg\n")
      << result.err;
  EXPECT_EQ(result.exit_code, 0);
}

TEST_F(PackedProgramTest, WrongArgumentsRaiseSyntax) {
  const char* calls[] = {
      "SysMkDir()",
      "SysMkDir('a', 'b')",
      "SysRmDir()",
      "SysFileDelete(,)",
      "SysFileTree('*', 'f.', 'F', '*+**')",
      "SysFileTree('*', 'f.', 'F', , '-****')",  // only R can be changed
      "SysFileTree('*', 'f.', 'F', '*****', '*****', 'x')",
      "SysTempFileName()",
      "SysTempFileName('a##', '##')",
      "PlvFileType()",
      "PlvFileLocked('a', 'b')",
      "PlvRename('a')",
      "PlvRename(, 'b')",
  };
  for (const char* call : calls) {
    const auto exe = PackProgram("wrong", std::string("signal on syntax\nsay ") + call +
                                              "\nexit\nsyntax: say 'SYNTAX' rc; exit 40\n");
    const ProcessResult result = Run(exe);
    EXPECT_EQ(result.out, "SYNTAX 40\n") << call << "\n" << result.err;
  }
}

// The project's own additions: a link to a directory told from a directory, a
// rename that never replaces, a lock another process holds.
TEST_F(PackedProgramTest, OwnFileFunctionsAnswerInWordsOrOs2ErrorNumbers) {
  Write("work/file", "x");
  const fs::path held = Write("work/.parentlock", "");
  fs::create_directory(dir() / "work/dir");
  fs::create_directory_symlink("dir", dir() / "work/dirlink");
  const auto exe = PackProgram(
      "own",
      "say PlvFileType('file')'|'PlvFileType('dir')'|'PlvFileType('dirlink')'|'"
      "PlvFileType('gone') PlvFileType('no/gone')\n"
      "say PlvRename('file', 'dir') PlvRename('file', 'moved') PlvRename('file', 'again')"
      " PlvRename('dirlink', 'dir/link') PlvRename('moved', 'no/where')\n"
      "say PlvFileType('dir/link')'|'PlvFileLocked('moved') PlvFileLocked('gone')"
      " PlvFileLocked('.parentlock')\n");
  // This process holds the lock, as a running Thunderbird holds its profile's.
  std::optional<testing_support::HeldWriteLock> lock(held);
  ASSERT_TRUE(lock->held());
  const ProcessResult result = RunIn(exe, dir() / "work");
  lock.reset();
  EXPECT_EQ(result.out,
            "FILE|DIRECTORY|LINK DIRECTORY|2 3\n"
            "5 0 2 0 3\n"
            "LINK NONE|FREE 2 LOCKED\n")  // the link moved, its relative text leads nowhere now
      << result.err;
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(Read("work/moved"), "x");
}

// The refusals of the file system itself are seen by an unprivileged user
// only: as root the probe runs as nobody.
TEST_F(PackedProgramTest, FileFunctionsSayAccessDeniedToAnUnprivilegedUser) {
  Write("locked/file", "x");
  fs::create_directory(dir() / "locked/inner");
  fs::create_directory(dir() / "sealed");
  fs::permissions(dir() / "locked", fs::perms(0555));
  fs::permissions(dir() / "sealed", fs::perms::none);
  fs::permissions(dir(), fs::perms(0755));
  const auto exe = PackProgram("denied",
                               "say SysMkDir('locked/new') SysRmDir('locked/inner')"
                               " SysFileDelete('locked/file')\n"
                               "f.0 = 'untouched'\n"
                               "say SysFileTree('sealed/*', 'f.', 'B') f.0\n"
                               "say SysFileTree('locked/*', 'f.', 'BO') f.0\n"
                               "say SysFileTree('*', 'f.', 'DSO') f.0\n"
                               "say SysFileTree('locked/file', 'f.', 'F', , '***+*') f.0\n");
  std::vector<std::string> argv = {exe.string()};
  if (geteuid() == 0) {
    argv.insert(argv.begin(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
  }
  RunOptions options;
  options.cwd = dir();
  const ProcessResult result = testing_support::RunProcess(argv, options);
  // Only the owner may change a file's permissions: as nobody the change fails
  // and the line is still there; as the owner it is made.
  const std::string change = geteuid() == 0 ? "5 1" : "0 1";
  EXPECT_EQ(result.out, "5 5 5\n5 0\n0 2\n0 3\n" + change + "\n") << result.err;
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(fs::exists(dir() / "locked/inner"));
  EXPECT_TRUE(fs::exists(dir() / "locked/file"));
}

}  // namespace
}  // namespace host_tests
