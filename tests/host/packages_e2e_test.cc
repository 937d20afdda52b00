// The function packages and the CMD environment as a program sees them, run
// through plover without a terminal.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/packing.h"

namespace host_tests {
namespace {

using testing_support::ProcessResult;
using testing_support::RunOptions;
using PackedProgramTest = testing_support::PackingTest;

namespace fs = std::filesystem;

TEST_F(PackedProgramTest, PackagesAreRegisteredBeforeTheProgramStarts) {
  const auto exe = PackProgram("reg",
                               "say rxfuncquery('SysLoadFuncs') rxfuncquery('rexxlibregister')\n"
                               "say rxfuncquery('SYSFILETREE') rxfuncquery('DateConv') "
                               "rxfuncquery('cursor') rxfuncquery('syscls') "
                               "rxfuncquery('SysTextScreenSize') rxfuncquery('SysMkDir') "
                               "rxfuncquery('SysRmDir') rxfuncquery('SysFileDelete')\n"
                               "call SysLoadFuncs\n"
                               "say '[' || result || ']'\n"
                               "call RexxLibRegister\n"
                               "say '[' || result || ']'\n"
                               "say dateconv('1/05/04', 'u', 'w') DateConv('1/05/04', 'U', 'N')\n");
  const ProcessResult result = Run(exe);
  EXPECT_EQ(result.out, "0 0\n0 0 0 0 0 0 0 0\n[]\n[1]\nMonday 5 Jan 2004\n") << result.err;
  EXPECT_EQ(result.exit_code, 0);
}

// Sets a file's last-write time to 5 January 2004 at hh:mm UTC.
void Stamp(const fs::path& path, int hour, int minute) {
  using namespace std::chrono;
  const auto when = sys_days{year{2004} / 1 / 5} + hours{hour} + minutes{minute};
  fs::last_write_time(path, file_clock::from_sys(time_point_cast<system_clock::duration>(when)));
}

constexpr char kListFiles[] =
    "signal on syntax\n"
    "rc = SysFileTree('*.msg', 'files.', 'F')\n"
    "say 'rc' rc 'count' files.0\n"
    "do k = 1 to files.0; say files.k; end\n"
    "exit\n"
    "syntax: say 'SYNTAX' rc; exit 40\n";

TEST_F(PackedProgramTest, SysFileTreeListsTheMessageFilesOfTheCurrentDirectory) {
  const fs::path mail = dir() / "mail";
  const std::pair<const char*, int> files[] = {
      {"ABCDEFG.MSG", 21 * 60 + 40}, {"lower.msg", 0 * 60 + 5}, {"with blank.msg", 12 * 60 + 5},
      {"locked.Msg", 9 * 60 + 1},    {"other.txt", 0},          {"sub/inner.msg", 0},
  };
  for (const auto& [name, minutes] : files) {
    const fs::path path = Write(std::string("mail/") + name, std::string(std::strlen(name), 'x'));
    Stamp(path, minutes / 60, minutes % 60);
  }
  fs::create_directory(mail / "X.MSG");
  fs::permissions(mail / "locked.Msg", fs::perms::none);
  const auto exe = PackProgram("tree", kListFiles);

  const ProcessResult result = RunIn(exe, mail);
  fs::permissions(mail / "locked.Msg", fs::perms::owner_all);
  const std::string m = mail.string() + "/";
  EXPECT_EQ(result.out,
            "rc 0 count 4\n"
            " 1/05/04   9:40p          11  A----  " +
                m +
                "ABCDEFG.MSG\n"
                " 1/05/04   9:01a          10  A--R-  " +
                m +
                "locked.Msg\n"
                " 1/05/04  12:05a           9  A----  " +
                m +
                "lower.msg\n"
                " 1/05/04  12:05p          14  A----  " +
                m + "with blank.msg\n")
      << result.err;
  EXPECT_EQ(result.exit_code, 0);
}

TEST_F(PackedProgramTest, SysFileTreeFailureEmptiesTheStemAndBadOptionsRaiseSyntax) {
  const auto exe = PackProgram("fail",
                               "signal on syntax\n"
                               "files.0 = 'untouched'\n"
                               "say SysFileTree('no/such/dir/*.msg', 'files.', 'F') files.0\n"
                               "say SysFileTree('*', 'files.', 'Q')\n"
                               "exit\n"
                               "syntax: say 'SYNTAX' rc; exit 40\n");
  const ProcessResult result = Run(exe);
  EXPECT_EQ(result.out, "3 0\nSYNTAX 40\n");
  EXPECT_EQ(result.exit_code, 40);
}

// The stem is named as a program names it: in any letter case, with or
// without its point, or with a tail of its own whose variables count.
TEST_F(PackedProgramTest, SysFileTreeSetsTheStemTheProgramNames) {
  std::ofstream(dir() / "A.MSG") << "a\r\n";
  const auto exe = PackProgram("stems",
                               "i = 5\n"
                               "call SysFileTree '*.msg', 'todo.i.', 'FO'\n"
                               "call SysFileTree '*.msg', 'plain', 'FO'\n"
                               "call SysFileTree '*.msg', 'Mixed.', 'FO'\n"
                               "i = 6\n"
                               "say todo.5.0 todo.i.0 plain.0 mixed.0 (mixed.1 == plain.1)\n");
  const ProcessResult result = Run(exe);
  EXPECT_EQ(result.out, "1 TODO.6.0 1 1 1\n") << result.err;
}

// A directory that may be listed but not searched (744, as someone else):
// its entries cannot be looked at, and the search says so with 5 instead of
// finding nothing.
TEST_F(PackedProgramTest, SysFileTreeNamesEntriesItCannotLookAt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  const auto exe = PackProgram("half", kListFiles);
  fs::create_directory(dir() / "sealed");
  std::ofstream(dir() / "sealed" / "A.MSG") << "a\r\n";
  fs::permissions(dir() / "sealed", fs::perms(0744));
  fs::permissions(dir(), fs::perms(0777));
  fs::permissions(exe, fs::perms(0755));
  RunOptions options;
  options.cwd = dir() / "sealed";
  const ProcessResult result = testing_support::RunProcess(
      {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", exe.string()}, options);
  EXPECT_EQ(result.out, "rc 5 count 0\n") << result.err;
}

TEST_F(PackedProgramTest, SysFileTreeFindsNothingInAnEmptyDirectory) {
  const auto exe = PackProgram("empty", kListFiles);
  fs::create_directory(dir() / "nothing");
  const ProcessResult result = RunIn(exe, dir() / "nothing");
  EXPECT_EQ(result.out, "rc 0 count 0\n");
}

// MailVerify reads the mailbox of the store closed last back: the records
// written since MailOpen (after what the file held before), each compared by
// its bytes; one changed, cut or added is named by its number. Only a store
// opened to be verified takes the sums.
TEST_F(PackedProgramTest, MailVerifyReadsBackTheRecordsOfTheStoreClosedLast) {
  Write("one.msg", "Subject: one\r\n\r\nFrom the start.\r\n");
  Write("two.msg", "Subject: two\r\n\r\ntext\r\n");
  Write("box", "From - old record\r\n\r\n");
  const auto exe = PackProgram("verify",
                               "signal on syntax\n"
                               "say MailOpen('box', 'list', 'V')\n"
                               "do f = 1 to 2\n"
                               "  call MailMessage word('one.msg two.msg', f)\n"
                               "  call MailCopy 'From - 'f || '0d0a'x, f || '0d0a'x\n"
                               "end\n"
                               "call MailClose\n"
                               "say MailVerify()\n"
                               "call charout 'box', 'X', 80\n"
                               "call charout 'box'\n"
                               "say MailVerify()\n"
                               "call MailOpen 'box2', 'list2', 'verify'\n"
                               "call MailClose\n"
                               "say MailVerify()\n"
                               "call lineout 'box2', 'From - a record nobody wrote'\n"
                               "call lineout 'box2'\n"
                               "say MailVerify()\n"
                               "call MailOpen 'box3', 'list3'\n"
                               "say MailVerify()\n"
                               "exit\n"
                               "syntax: say 'SYNTAX' rc; exit 40\n");
  const ProcessResult result = Run(exe);
  EXPECT_EQ(result.out, "READY\nVERIFIED 2\nDIFFERENT 2\nVERIFIED 0\nDIFFERENT 1\nSYNTAX 40\n")
      << result.err;

  // No sums, nothing to compare with: a store opened without "V" (also after
  // one with), and no other letter.
  struct Case {
    const char* what;
    const char* opens;
    const char* out;
  } cases[] = {
      {"without V", "say MailOpen('box4', 'list4')\n", "READY\nSYNTAX 40\n"},
      {"without V after one with",
       "call MailOpen 'box5', 'list5', 'V'\ncall MailClose\nsay MailOpen('box6', 'list6')\n",
       "READY\nSYNTAX 40\n"},
      {"nothing for how", "say MailOpen('box7', 'list7', '')\n", "READY\nSYNTAX 40\n"},
      {"another letter", "say MailOpen('box8', 'list8', 'F')\n", "SYNTAX 40\n"},
  };
  for (const Case& c : cases) {
    const auto unverified = PackProgram("unverified", std::string("signal on syntax\n") + c.opens +
                                                          "call MailMessage 'two.msg'\n"
                                                          "call MailCopy 'From - 2'\n"
                                                          "call MailClose\n"
                                                          "say MailVerify()\n"
                                                          "exit\n"
                                                          "syntax: say 'SYNTAX' rc; exit 40\n");
    EXPECT_EQ(Run(unverified).out, c.out) << c.what;
  }
}

// The questions on a name's text REXX cannot answer itself, and the
// decoding of a name from an OS/2 code page.
TEST_F(PackedProgramTest, PlvUtf8VerifyPlvCaseFoldAndTheCodePagesAnswerOnANamesText) {
  const auto exe =
      PackProgram("names",
                  "signal on syntax\n"
                  "say PlvUtf8Verify('B'x2c('C3BC')'ro') PlvUtf8Verify('B'x2c('81')'ro')\n"
                  "say PlvCaseFold('\xC3\x84RGER') == PlvCaseFold('\xC3\xA4rger')\n"
                  "say PlvCaseFold('\xCE\xA3IGMA') == PlvCaseFold('\xCF\x83igma')\n"
                  "say PlvCaseFold('a') == PlvCaseFold('b')\n"
                  "say PlvCodePage(850) '['PlvCodePage(12345)']'\n"
                  "say c2x(PlvFromCodePage('B'x2c('81')'ro', 850))\n"
                  "say PlvFromCodePage('x', 12345)\n"
                  "exit\n"
                  "syntax: say 'SYNTAX' rc; exit 40\n");
  const ProcessResult result = Run(exe);
  EXPECT_EQ(result.out, "0 2\n1\n1\n0\nIBM850 []\n42C3BC726F\nSYNTAX 40\n") << result.err;
}

TEST_F(PackedProgramTest, DateConvOnATableOfDates) {
  const auto exe =
      PackProgram("dates",
                  "signal on syntax\n"
                  "do forever\n"
                  "  parse pull date\n"
                  "  if date = '' then leave\n"
                  "  say date '->' dateconv(date, 'U', 'W') '/' dateconv(date, 'U', 'N')\n"
                  "end\n"
                  "say dateconv('2/30/24', 'U', 'W')\n"
                  "say 'not reached'\n"
                  "exit\n"
                  "syntax: say 'SYNTAX' rc; exit 40\n");
  RunOptions options;
  options.cwd = dir();
  options.stdin_data = "1/05/04\n01/05/04\n12/31/03\n2/29/00\n2/29/24\n9/9/99\n3/01/00\n\n";
  const ProcessResult result = testing_support::RunProcess({exe.string()}, options);
  EXPECT_EQ(result.out,
            "1/05/04 -> Monday / 5 Jan 2004\n"
            "01/05/04 -> Monday / 5 Jan 2004\n"
            "12/31/03 -> Wednesday / 31 Dec 2003\n"
            "2/29/00 -> Tuesday / 29 Feb 2000\n"
            "2/29/24 -> Thursday / 29 Feb 2024\n"
            "9/9/99 -> Thursday / 9 Sep 1999\n"
            "3/01/00 -> Wednesday / 1 Mar 2000\n"
            "SYNTAX 40\n")
      << result.err;
  EXPECT_EQ(result.exit_code, 40);
}

TEST_F(PackedProgramTest, DateConvCenturyWindowEndsMoveWithTheCurrentYear) {
  const time_t now = std::time(nullptr);
  tm utc{};
  gmtime_r(&now, &utc);
  const int year = utc.tm_year + 1900;
  auto two_digits = [](int y) { return std::to_string(y % 100 / 10) + std::to_string(y % 10); };
  const auto exe = PackProgram("window",
                               "parse arg low high\n"
                               "say dateconv(low, 'U', 'N') '/' dateconv(high, 'U', 'N')\n");
  RunOptions options;
  options.cwd = dir();
  options.env["TZ"] = "UTC";
  const ProcessResult result = testing_support::RunProcess(
      {exe.string(), "6/15/" + two_digits(year - 50), "6/15/" + two_digits(year + 49)}, options);
  EXPECT_EQ(result.out,
            "15 Jun " + std::to_string(year - 50) + " / 15 Jun " + std::to_string(year + 49) + "\n")
      << result.err;
}

TEST_F(PackedProgramTest, CommandsRunThroughTheShellWithTheirStatusInRc) {
  const auto exe = PackProgram("cmd",
                               "'@echo from the shell'\n"
                               "say 'rc' rc\n"
                               "call on error\n"
                               "'exit 7'\n"
                               "say 'rc' rc\n"
                               "'@MODE 80 32'\n"
                               "say 'mode rc' rc\n"
                               "signal on error\n"
                               "'@MODE 80'\n"
                               "say 'not reached'\n"
                               "exit 0\n"
                               "error: say 'ERROR rc' rc 'line' sigl; return\n");
  const ProcessResult result = Run(exe);
  EXPECT_EQ(result.out,
            "from the shell\nrc 0\nERROR rc 7 line 4\nrc 7\nmode rc 0\nERROR rc 1 line 9\n")
      << result.err;
  EXPECT_EQ(result.exit_code, 0);
}

// As under the interpreter's own command: not the launcher's descriptors, not
// a stream the program has open, not one the launcher was started with.
TEST_F(PackedProgramTest, CommandsSeeOnlyTheStandardDescriptors) {
  const auto exe = PackProgram("fds",
                               "call lineout 'open.txt', 'kept open'\n"
                               "'ls /proc/self/fd'\n"
                               "'ls /proc/self/fd | rxqueue'\n"
                               "say queued()\n");
  const ProcessResult result =
      Run("/bin/sh", {"-c", "exec 7</dev/null; exec \"$0\"", exe.string()});
  // ls itself holds 3, the folder it reads.
  EXPECT_EQ(result.out, "0\n1\n2\n3\n4\n") << result.err;
  EXPECT_EQ(result.exit_code, 0);
}

TEST_F(PackedProgramTest, TheInterpretersOwnRexxUtilIsThereAndLoadedOnFirstUse) {
  const auto exe = PackProgram(
      "regutil",
      "say RxFuncQuery('SysLoadFuncs') RxFuncQuery('SysSleep') RxFuncQuery('SysStemSort')\n"
      "'grep -c libregutil /proc/$PPID/maps'\n"
      "x.0 = 2; x.1 = 'b'; x.2 = 'a'; call SysStemSort 'x.'\n"
      "say x.1 x.2\n"
      "'grep -c libregutil /proc/$PPID/maps >/dev/null'\n"
      "say 'mapped' (rc = 0)\n"
      "say SysSleep(0) SysUtilVersion() left(SysWinVer(), 5) SysTextScreenSize()\n"
      "say (SysVersion() == SysWinVer()) RegStemWrite('o.txt', 'x.') RegStemRead('o.txt', 'y.') "
      "y.0 y.2\n"
      "say RxFuncAdd('SysLoadFuncs', 'regutil', 'SysLoadFuncs') "
      "RxFuncAdd('SysSleep', 'rexxutil', 'SysSleep')\n"
      "call SysLoadFuncs\n"
      "say '[' || result || ']'\n");
  const ProcessResult result = Run(exe);
  EXPECT_EQ(result.out, "0 0 0\n0\na b\nmapped 1\n0 3.6 Linux 25 80\n1 0 0 2 b\n10 10\n[]\n")
      << result.err;
  EXPECT_EQ(result.exit_code, 0);
}

TEST_F(PackedProgramTest, AQueueTailPutsTheOutputLinesOnTheCurrentQueue) {
  const auto exe = PackProgram("q",
                               "parse arg command\n"
                               "command\n"
                               "line = 'rc' rc 'queued' queued() || ':'\n"
                               "do queued(); parse pull l; line = line '[' || l || ']'; end\n"
                               "say line\n");
  const std::pair<std::string, std::string> cases[] = {
      {"printf 'a\\nb\\nc\\n' | rxqueue", "rc 0 queued 3: [a] [b] [c]\n"},
      {"printf 'a\\nb\\nc\\n' | rxqueue /lifo", "rc 0 queued 3: [c] [b] [a]\n"},
      {"printf 'a\\nb\\nc\\n' | rxqueue myq /LIFO", "rc 0 queued 3: [c] [b] [a]\n"},
      {"printf 'a\\nb\\nc\\n' |RXQUEUE /FIFO", "rc 0 queued 3: [a] [b] [c]\n"},
      {"printf 'a\\n\\nc' | rxqueue", "rc 0 queued 3: [a] [] [c]\n"},
      {"printf 'a\\r\\nb\\r\\n' | rxqueue", "rc 0 queued 2: [a] [b]\n"},
      {"echo x; exit 3 | rxqueue", "rc 3 queued 1: [x]\n"},
      {"printf x |rxqueue/lifo 2>/dev/null", "rc 127 queued 0:\n"},
  };
  for (const auto& [command, out] : cases) {
    const ProcessResult result = Run(exe, {command});
    EXPECT_EQ(result.out, out) << command;
    EXPECT_EQ(result.err.find("5757"), std::string::npos) << result.err;  // no queue daemon
  }
  const ProcessResult many = Run(exe, {"seq 1 30000 | rxqueue"});
  EXPECT_TRUE(many.out.starts_with("rc 0 queued 30000: [1] [2] ")) << many.out.substr(0, 80);
  EXPECT_TRUE(many.out.ends_with(" [29999] [30000]\n"));
}

TEST_F(PackedProgramTest, AQueueTailFillsTheQueueTheProgramSet) {
  const auto exe = PackProgram("q2",
                               "call rxqueue 'create', 'MYQ'\n"
                               "old = rxqueue('set', 'MYQ')\n"
                               "'printf \"a\\nb\\n\" | rxqueue session'\n"
                               "say queued()\n"
                               "call rxqueue 'set', old\n"
                               "say queued()\n");
  const ProcessResult result = Run(exe);
  EXPECT_EQ(result.out, "2\n0\n") << result.err;
}

// Without a mail store a program ends as under the interpreter when its
// reader goes away; with one, a write that fails is an error it can handle
// (to its end, also after the store is closed), and the commands it starts
// still get the default actions.
TEST_F(PackedProgramTest, WritesFailInsteadOfSignallingOnlyOnceAMailStoreIsOpen) {
  const auto plain = PackProgram("plain", "do i = 1 to 100000; say 'line' i; end\n");
  const auto store =
      PackProgram("store",
                  "call MailOpen 'm.box', 'm.list'\n"
                  "'grep -E \"^SigIgn\" /proc/self/status >cmd.out'\n"
                  "address system 'grep -E \"^SigIgn\" /proc/self/status >system.out'\n"
                  "call MailClose\n"
                  "do i = 1 to 100000; say 'line' i; end\n"
                  "call lineout 'stderr', 'ended' i\n");
  RunOptions options;
  options.cwd = dir();
  options.env.emplace("PLAIN", plain.string());
  options.env.emplace("STORE", store.string());
  // XFSZ ignored as the program starts: the CMD environment gives its
  // commands the default all the same.
  const ProcessResult result =
      testing_support::RunProcess({"sh", "-c",
                                   "\"$PLAIN\" | head -1; echo plain ${?}; trap '' XFSZ; "
                                   "{ \"$STORE\"; echo store $? >&2; } | head -1"},
                                  options);
  EXPECT_EQ(result.out, "line 1\nplain 0\nline 1\n") << result.err;
  EXPECT_EQ(result.err, "ended 100001\nstore 0\n");
  // Bit 13 is SIGPIPE, bit 25 SIGXFSZ (counted from 1).
  for (const char* out : {"cmd.out", "system.out"}) {
    const std::string line = testing_support::ReadFile(dir() / out);
    ASSERT_TRUE(line.starts_with("SigIgn:\t")) << out << line;
    const unsigned long long ignored = std::stoull(line.substr(8), nullptr, 16);
    EXPECT_EQ(ignored & (1ULL << 12), 0u) << out << line;
    if (std::string(out) == "cmd.out") {
      EXPECT_EQ(ignored & (1ULL << 24), 0u) << line;
    }
  }
}

// A program that recorded a mailbox's length takes back what an interrupted
// run of its own added after it; what follows is mended as after any end.
TEST_F(PackedProgramTest, MailCutBackTakesAMailboxBackToARecordedLength) {
  fs::create_directory(dir() / "box");
  const std::string old_record = "From - a\r\nS: a\r\n\r\na\r\n\r\r\n\r\r\n";
  {
    std::ofstream(dir() / "box" / "mbox", std::ios::binary) << old_record << "From - b\r\nS: half";
    std::ofstream(dir() / "box" / "A.MSG", std::ios::binary) << "S: c\r\n\r\nc\r\n";
  }
  const auto exe = PackProgram("cut",
                               "signal on syntax\n"
                               "say MailOpen('mbox', 'list')\n"
                               "say MailSize()\n"
                               "say MailCutBack(" +
                                   std::to_string(old_record.size() + 3) +
                                   ")\n"
                                   "say MailCutBack(" +
                                   std::to_string(old_record.size()) +
                                   ")\n"
                                   "say MailSize()\n"
                                   "say MailMessage('A.MSG')\n"
                                   "say MailCopy('From - c' || '0d0a'x)\n"
                                   "say MailCutBack(0)\n"
                                   "exit\n"
                                   "syntax: say 'SYNTAX' rc; say MailClose(); exit 40\n");
  const ProcessResult result = RunIn(exe, dir() / "box");
  EXPECT_EQ(result.out, "READY MAILBOXMENDED\n" + std::to_string(old_record.size() + 17) +
                            "\nDONE\nDONE\n" + std::to_string(old_record.size()) +
                            "\nREADY\nDONE\nSYNTAX 40\nDONE\n")
      << result.err;
  EXPECT_EQ(testing_support::ReadFile(dir() / "box" / "mbox"),
            old_record + "From - c\r\nS: c\r\n\r\nc\r\n\r\r\n\r\r\n");
}

// With a base, a message is reached through no link below it; a name not
// below the base is a wrong call.
TEST_F(PackedProgramTest, MailMessageBelowABaseFollowsNoLink) {
  Write("box/pm/Sub.FLD/A.MSG", "S: a\n\na\n");
  Write("box/foreign/A.MSG", "S: foreign\n\nx\n");
  fs::create_directory_symlink(dir() / "box/foreign", dir() / "box/pm/Link.FLD");
  const auto exe = PackProgram("below",
                               "signal on syntax\n"
                               "say MailOpen('mbox', 'list')\n"
                               "say MailMessage('pm/Sub.FLD/A.MSG', 'pm')\n"
                               "say MailMessage('pm/Link.FLD/A.MSG', 'pm')\n"
                               "say MailMessage('pm/Sub.FLD/B.MSG', 'pm/')\n"
                               "say MailMessage('foreign/A.MSG', 'pm')\n"
                               "exit\n"
                               "syntax: say 'SYNTAX' rc; say MailClose(); exit 40\n");
  const ProcessResult result = RunIn(exe, dir() / "box");
  EXPECT_EQ(result.out,
            "READY\nREADY\nLINKED Link.FLD\nUNREADABLE No such file or directory\n"
            "SYNTAX 40\nDONE\n")
      << result.err;
}

// Records are written some at a time: a long one between short ones comes
// out as it would alone, each list line behind its record, and what a
// program took is written even when it ends without MailClose.
TEST_F(PackedProgramTest, MailCopyBatchesRecordsAndWritesThemAllByTheEnd) {
  fs::create_directory(dir() / "box");
  std::string long_message = "Subject: long\n\n";
  while (long_message.size() < std::size_t{700} * 1024) {
    long_message += "From the start of a line\n>From quoted\r\nplain text of a body line\n";
  }
  {
    std::ofstream(dir() / "box" / "A.MSG", std::ios::binary) << "S: a\r\n\r\na\r\n";
    std::ofstream(dir() / "box" / "B.MSG", std::ios::binary) << long_message;
    std::ofstream(dir() / "box" / "C.MSG", std::ios::binary) << "S: c\n\nFrom c";
  }
  const std::string copy =
      "say MailMessage(m'.MSG') MailCopy('From -' m || '0d0a'x, m || '0d0a'x, 'tag' m)\n";
  const auto together = PackProgram("together",
                                    "say MailOpen('one.mbox', 'one.list')\n"
                                    "call MailListWrite 'heading' || '0d0a'x\n"
                                    "m = 'A'; " +
                                        copy + "m = 'B'; " + copy + "m = 'C'; " + copy +
                                        "say '[' || MailUnlisted() || ']'\n"
                                        "exit 3\n");
  const ProcessResult result = RunIn(together, dir() / "box");
  EXPECT_EQ(result.out, "READY\nREADY DONE\nREADY DONE\nREADY DONE\n[]\n") << result.err;
  EXPECT_EQ(result.exit_code, 3);
  std::string alone_box;
  std::string alone_list = "heading\r\n";
  for (const char* m : {"A", "B", "C"}) {
    const auto one =
        PackProgram(std::string("alone") + m, std::string("m = '") + m +
                                                  "'\ncall MailOpen m'.mbox', m'.list'\n" + copy +
                                                  "say MailClose()\n");
    EXPECT_EQ(RunIn(one, dir() / "box").out, "READY DONE\nDONE\n");
    alone_box += testing_support::ReadFile(dir() / "box" / (std::string(m) + ".mbox"));
    alone_list += testing_support::ReadFile(dir() / "box" / (std::string(m) + ".list"));
  }
  EXPECT_GT(alone_box.size(), std::size_t{700} * 1024);
  EXPECT_TRUE(testing_support::ReadFile(dir() / "box" / "one.mbox") == alone_box);
  EXPECT_EQ(testing_support::ReadFile(dir() / "box" / "one.list"), alone_list);
}

// A program's loop that copies M1.MSG to M<count>.MSG into the store open,
// the record of M<k> tagged m<k>, and leaves at the first answer but DONE
// (in r, with k).
std::string CopyMessagesInTurn(int count) {
  return "do k = 1 to " + std::to_string(count) +
         "\n"
         "  call MailMessage 'M'k'.MSG'\n"
         "  r = MailCopy('From - m'k || '0d0a'x, 'm'k || '0d0a'x, 'm'k)\n"
         "  if r \\== 'DONE' then leave\n"
         "end\n";
}

// A store opened to be verified sums every record as it is written: short
// messages are made into records with their batch while the program goes
// on, long ones are copied in pieces between them, and the first record
// comes behind what a mailbox that ended inside a line needed. MailVerify
// compares them all, in order, and names one changed among the short ones.
TEST_F(PackedProgramTest, MailVerifyComparesRecordsMadeWithTheirBatchAndCopiedInPieces) {
  // 1 to 64 make a full batch of short ones; 70 is copied while it is on
  // its way, behind 65 to 69.
  constexpr int kMessages = 100;
  for (int i = 1; i <= kMessages; ++i) {
    const std::size_t size = i == 70 || i == 90 ? 300000 : 3000;
    Write("box/M" + std::to_string(i) + ".MSG",
          "S: m\n\nFrom here\n" + std::string(size, 'x') + "\r\n>From there\r\n");
  }
  Write("box/mbox", "From - old record\r\n\r\nno line end");
  const auto exe = PackProgram("mixed",
                               "signal on syntax\n"
                               "say MailOpen('mbox', 'list', 'V')\n" +
                                   CopyMessagesInTurn(kMessages) +
                                   "say MailClose()\n"
                                   "say MailVerify()\n"
                                   "data = charin('mbox', 1, chars('mbox'))\n"
                                   "call stream 'mbox', 'c', 'close'\n"
                                   "at = pos('From - m47' || '0d0a'x, data)\n"
                                   "call charout 'mbox', 'Y', at + 30\n"
                                   "call charout 'mbox'\n"
                                   "say MailVerify()\n"
                                   "exit\n"
                                   "syntax: say 'SYNTAX' rc; exit 40\n");
  RunOptions options;
  options.cwd = dir() / "box";
  const ProcessResult result = Run(exe, {}, options);
  EXPECT_EQ(result.out, "READY MAILBOXMENDED\nDONE\nVERIFIED 100\nDIFFERENT 47\n") << result.err;
}

// A full batch is written while the program goes on with the next
// messages: a write that fails beyond a file size limit is said by a later
// call, with the words a failed write always has; MailUnlisted names the
// first record that is not whole in the mailbox, both files end with the
// record before it, and MailVerify compares exactly the records kept.
TEST_F(PackedProgramTest, ABatchThatFailsWhileTheProgramGoesOnIsSaidByALaterCall) {
  constexpr int kMessages = 60;
  for (int i = 1; i <= kMessages; ++i) {
    Write("box/M" + std::to_string(i) + ".MSG", "S: m\r\n\r\n" + std::string(20000, 'x') + "\r\n");
  }
  const auto exe = PackProgram("full",
                               "signal on syntax\n"
                               "say MailOpen('mbox', 'list', 'V')\n" +
                                   CopyMessagesInTurn(kMessages) +
                                   "say k\n"
                                   "say r\n"
                                   "say MailUnlisted()\n"
                                   "say MailClose()\n"
                                   "say MailVerify()\n"
                                   "exit\n"
                                   "syntax: say 'SYNTAX' rc; exit 40\n");
  RunOptions options;
  options.cwd = dir() / "box";
  options.file_size_limit = 600LL * 1024;  // inside the third batch
  const ProcessResult result = Run(exe, {}, options);

  const std::string box = testing_support::ReadFile(dir() / "box" / "mbox");
  std::string expected_box;
  std::string expected_list;
  int whole = 0;
  while (expected_box.size() < box.size()) {
    ++whole;
    expected_box += "From - m" + std::to_string(whole) + "\r\nS: m\r\n\r\n" +
                    std::string(20000, 'x') + "\r\n\r\r\n\r\r\n";
    expected_list += "m" + std::to_string(whole) + "\r\n";
  }
  EXPECT_EQ(box.size(), expected_box.size()) << "the mailbox ends inside a record";
  EXPECT_TRUE(box == expected_box);
  EXPECT_EQ(testing_support::ReadFile(dir() / "box" / "list"), expected_list);
  EXPECT_GE(whole, 26) << "two batches fit below the limit";
  EXPECT_LT(whole, kMessages);
  // Said at the earliest by the call after the one whose record went
  // first into the failing batch.
  std::istringstream lines(result.out);
  std::string ready, stopped_at, outcome, unlisted, closed, verified;
  std::getline(lines, ready);
  std::getline(lines, stopped_at);
  std::getline(lines, outcome);
  std::getline(lines, unlisted);
  std::getline(lines, closed);
  std::getline(lines, verified);
  EXPECT_EQ(ready, "READY") << result.out << result.err;
  EXPECT_GT(std::stoi(stopped_at), whole + 1) << result.out;
  EXPECT_EQ(outcome, "FAILED MAILBOX File too large") << result.out;
  EXPECT_EQ(unlisted, "m" + std::to_string(whole + 1)) << result.out;
  EXPECT_EQ(closed, "DONE") << result.out;
  EXPECT_EQ(verified, "VERIFIED " + std::to_string(whole)) << result.out;
}

// A tree written without a flush per file is flushed once, whole: PlvFlush
// answers as the other functions on one name do; MailClose('N') closes a
// store without flushing it, and anything but F or N is refused.
// A child the program forks while a store is open finds no store open: the
// parent writes and closes it, every record once; the child's MailClose
// writes nothing and does not wait for the parent's writer thread.
TEST_F(PackedProgramTest, AForkedChildLeavesTheOpenStoreToItsParent) {
  fs::create_directory(dir() / "box");
  const std::string body(4000, 'x');
  for (int i = 1; i <= 150; ++i) {
    std::ofstream(dir() / "box" / (std::to_string(1000 + i) + ".MSG"), std::ios::binary)
        << "Subject: " << i << "\r\n\r\n"
        << body << "\r\n";
  }
  const auto exe = PackProgram(
      "forks",
      "signal on syntax\n"
      "crlf = '0d0a'x\n"
      "call MailOpen 'one.mbox', 'one.list'\n"
      "do i = 1001 to 1150\n"
      "  call MailMessage i'.MSG'\n"
      "  call MailCopy 'From -' i || crlf, i || crlf, i\n"
      "end\n"
      "pid = FORK()\n"
      "if pid = 0 then do\n"
      "  call lineout 'child.tmp', MailClose()\n"
      "  call MailCopy 'x'\n"
      "  exit 0\n"
      "end\n"
      "do 600 while stream('child.txt', 'c', 'query exists') == ''\n"
      "  call SysSleep 0.05\n"
      "end\n"
      "if stream('child.txt', 'c', 'query exists') == '' then say 'child' pid 'still runs'\n"
      "say MailClose()\n"
      "exit 0\n"
      "syntax: call lineout 'child.tmp', 'SYNTAX' rc; call lineout 'child.tmp'\n"
      "call PlvRename 'child.tmp', 'child.txt'; exit 40\n");
  const ProcessResult result = RunIn(exe, dir() / "box");
  EXPECT_EQ(result.out, "DONE\n") << result.err;
  if (result.out.rfind("child ", 0) == 0) kill(std::stoi(result.out.substr(6)), SIGKILL);
  // MailCopy with no store open is error 40 in the child, as anywhere.
  EXPECT_EQ(testing_support::ReadFile(dir() / "box" / "child.txt"), "DONE\nSYNTAX 40\n");
  std::string list;
  for (int i = 1001; i <= 1150; ++i) list += std::to_string(i) + "\r\n";
  EXPECT_EQ(testing_support::ReadFile(dir() / "box" / "one.list"), list);
  const std::string box = testing_support::ReadFile(dir() / "box" / "one.mbox");
  std::size_t records = 0;
  for (std::size_t at = box.find("From -"); at != std::string::npos;
       at = box.find("From -", at + 1)) {
    ++records;
  }
  EXPECT_EQ(records, 150u);
}

TEST_F(PackedProgramTest, PlvFlushFlushesATreeAndMailCloseCanLeaveItToIt) {
  fs::create_directories(dir() / "tree" / "new" / "a.sbd");
  std::ofstream(dir() / "tree" / "A.MSG", std::ios::binary) << "S: a\r\n\r\na\r\n";
  fs::create_symlink("/nowhere", dir() / "tree" / "new" / "link");
  const auto exe = PackProgram("flush",
                               "signal on syntax\n"
                               "call MailOpen 'new/a.sbd/b', 'new/list'\n"
                               "call MailMessage 'A.MSG'\n"
                               "call MailCopy 'From - a' || '0d0a'x, 'A' || '0d0a'x\n"
                               "say MailClose('n')\n"
                               "say PlvFlush('new') PlvFlush('new/a.sbd/b') PlvFlush('none')\n"
                               "say PlvFlush('none/x') PlvFlush('')\n"
                               "say MailClose('X')\n"
                               "exit\n"
                               "syntax: say 'SYNTAX' rc; exit 40\n");
  const ProcessResult result = RunIn(exe, dir() / "tree");
  EXPECT_EQ(result.out, "DONE\n0 0 2\n3 87\nSYNTAX 40\n") << result.err;
  EXPECT_EQ(testing_support::ReadFile(dir() / "tree" / "new" / "a.sbd" / "b"),
            "From - a\r\nS: a\r\n\r\na\r\n\r\r\n\r\r\n");
  EXPECT_EQ(testing_support::ReadFile(dir() / "tree" / "new" / "list"), "A\r\n");
}

}  // namespace
}  // namespace host_tests
