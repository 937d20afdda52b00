// What kestrel writes into "converted.msgs" and "converted.files": the bytes
// of both files, the dates and times of the separator lines, the escaping of
// body lines, and the mailbox as a mail reader sees it.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/kestrel/message_folder.h"

namespace kestrel_test {
namespace {

using testing_support::ProcessResult;

// Last-write times of the fixture folder "golden"; the expected files hold
// the dates and times these give.
const std::map<std::string, Stamp> kGoldenStamps = {
    {"ABCDEFG.MSG", {2004, 1, 5, 21, 40}},       // 9:40p
    {"EMPTY.MSG", {2003, 12, 31, 12, 15}},       // 12:15p
    {"EOFMARK.MSG", {2004, 2, 29, 0, 15}},       // 12:15a, a leap day
    {"HEADERS.MSG", {2004, 3, 7, 9, 5}},         // 9:05a
    {"LONGNAME01.MSG", {2003, 11, 30, 23, 59}},  // 11:59p
    {"MY NOTE.MSG", {1999, 7, 4, 10, 30}},
    {"NOEOL.MSG", {2004, 10, 10, 12, 0}},
    {"lf.msg", {2000, 1, 1, 0, 0}},
};

class GoldenFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.CopyFixture("golden");
    for (const auto& [name, stamp] : kGoldenStamps) SetLastWrite(folder_.path() / name, stamp);
  }

  std::string Expected(const std::string& file) const {
    return ReadFile(FixtureDir() / "expected" / ("golden." + file + ".expected"));
  }

  MessageFolder folder_;
};

TEST_F(GoldenFolderTest, MailboxAndListHoldTheExpectedBytes) {
  ProcessResult run = folder_.Run();
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folder_.Mailbox(), Expected("converted.msgs"));
  EXPECT_EQ(folder_.List(), Expected("converted.files"));
  EXPECT_NE(run.out.find(" Found  8 *.msg files and saved them in \"converted.msgs\"."),
            std::string::npos)
      << run.out;
}

TEST_F(GoldenFolderTest, SecondRunAppendsASecondCopyToBothFiles) {
  ASSERT_EQ(folder_.Run().exit_code, 0);
  ProcessResult second = folder_.Run();
  EXPECT_EQ(second.exit_code, 0) << second.out;
  EXPECT_EQ(folder_.Mailbox(), Expected("converted.msgs") + Expected("converted.msgs"));
  EXPECT_EQ(folder_.List(), Expected("converted.files") + Expected("converted.files"));
}

// Python's mailbox module splits at every line that begins with "From ", as
// the simplest mbox readers do: each file must come back as one message with
// its headers, and with its body once the one added ">" is taken off.
TEST_F(GoldenFolderTest, PythonMailboxReadsOneMessagePerFileWithItsBody) {
  ASSERT_EQ(folder_.Run().exit_code, 0);
  const char* kReader = R"PY(
import email, mailbox, re, sys
box, names = sys.argv[1], sys.argv[2:]
keys = list(mailbox.mbox(box, create=False).keys())
if len(keys) != len(names):
    sys.exit("%d messages for %d files" % (len(keys), len(names)))
mb = mailbox.mbox(box, create=False)
for key, name in zip(keys, names):
    msg = mb.get_message(key)
    original = open(name, "rb").read()
    if original.endswith(b"\x1a"):
        original = original[:-1]
    original = original.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    if original and not original.endswith(b"\r\n"):
        original += b"\r\n"
    parsed = email.message_from_bytes(original)
    if msg["Subject"] != parsed["Subject"]:
        sys.exit("%s: Subject %r, not %r" % (name, msg["Subject"], parsed["Subject"]))
    if msg["X-PMMail-file"] is None or name not in msg["X-PMMail-file"]:
        sys.exit("%s: X-PMMail-file is %r" % (name, msg["X-PMMail-file"]))
    body = msg.get_payload(decode=True)
    if not body.endswith(b"\r\r\n\r\r\n"):
        sys.exit("%s: no closing lines in %r" % (name, body))
    body = re.sub(rb"(?m)^>(>*From )", rb"\1", body[:-6])
    want = parsed.get_payload(decode=True) or b""
    if body != want:
        sys.exit("%s: body %r, not %r" % (name, body, want))
print("ok")
)PY";
  std::filesystem::path script = folder_.Add("reader.py", kReader);
  std::vector<std::string> argv = {"python3", script.string(), "converted.msgs"};
  for (const auto& [name, stamp] : kGoldenStamps) argv.push_back(name);
  testing_support::RunOptions options;
  options.cwd = folder_.path();
  ProcessResult read = testing_support::RunProcess(argv, options);
  EXPECT_EQ(read.exit_code, 0) << read.out << read.err;
  EXPECT_EQ(read.out, "ok\n") << read.err;
}

// The separator line and the "X-PMMail-file:" line of every record, in order.
std::vector<std::pair<std::string, std::string>> RecordHeads(const std::string& mailbox) {
  std::vector<std::pair<std::string, std::string>> heads;
  for (size_t at = 0; (at = mailbox.find("From - ", at)) != std::string::npos; ++at) {
    if (at != 0 && mailbox[at - 1] != '\n') continue;
    size_t end = mailbox.find("\r\n", at);
    size_t file = mailbox.find("X-PMMail-file: ", end);
    heads.emplace_back(mailbox.substr(at, end - at),
                       mailbox.substr(file, mailbox.find("\r\n", file) - file));
  }
  return heads;
}

TEST(MailboxTest, TwelveHourTimesBecomeSeparatorTimes) {
  struct Case {
    std::string name;
    Stamp stamp;
    std::string separator;  // "From -" line
    std::string clock;      // as "X-PMMail-file:" shows it
  } cases[] = {
      {"A1215P.MSG", {2004, 6, 1, 12, 15}, "From - Tue Jun 1 12:15:00 2004", "06/01/04   12:15P"},
      {"B1215A.MSG", {2004, 6, 2, 0, 15}, "From - Wed Jun 2 00:15:00 2004", "06/02/04   12:15A"},
      {"C0905A.MSG", {2004, 6, 3, 9, 5}, "From - Thu Jun 3 09:05:00 2004", "06/03/04   09:05A"},
      {"D1159P.MSG", {2004, 6, 4, 23, 59}, "From - Fri Jun 4 23:59:00 2004", "06/04/04   11:59P"},
      {"E0100P.MSG", {2004, 12, 25, 13, 0}, "From - Sat Dec 25 13:00:00 2004", "12/25/04   01:00P"},
  };
  MessageFolder folder;
  for (const Case& c : cases)
    folder.Add(c.name, "Subject: " + c.name + "\r\n\r\nbody\r\n", c.stamp);
  ASSERT_EQ(folder.Run().exit_code, 0);
  auto heads = RecordHeads(folder.Mailbox());
  ASSERT_EQ(heads.size(), std::size(cases));
  for (size_t i = 0; i < heads.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(heads[i].first, c.separator) << c.name;
    EXPECT_NE(heads[i].second.find(c.name + " " + c.clock + "   "), std::string::npos)
        << c.name << ": " << heads[i].second;
  }
}

// A name is read and listed as it is, blanks and all, also in a folder whose
// own path has blanks in a row.
TEST(MailboxTest, NamesWithBlanksInAFolderWithBlanksInItsPath) {
  MessageFolder folder;
  const std::string names[] = {" LEAD.MSG", "IN  NER.msg", "A.MSG"};
  for (const std::string& name : names) {
    folder.Add("odd  dir /" + name, "Subject: x\r\n\r\nbody\r\n", {2004, 6, 1, 9, 5});
  }
  testing_support::RunOptions options;
  options.cwd = folder.path() / "odd  dir ";
  options.env.emplace("TZ", "UTC");
  const testing_support::ProcessResult run =
      testing_support::RunProcess({KestrelPath().string()}, options);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(ReadFile(options.cwd / "converted.files"),
            "Files converted in this directory:\r\n\r\r\n"
            "1  LEAD.MSG   06/01/04   09:05A   20 bytes\r\n"
            "2 A.MSG   06/01/04   09:05A   20 bytes\r\n"
            "3 IN  NER.msg   06/01/04   09:05A   20 bytes\r\n");
  const std::string mailbox = ReadFile(options.cwd / "converted.msgs");
  EXPECT_NE(mailbox.find("X-PMMail-file: 1    LEAD.MSG 06/01/04   09:05A   20 bytes\r\n"),
            std::string::npos)
      << mailbox;
}

TEST(MailboxTest, AYearAfterTheCurrentOneGetsTheNineteenHundreds) {
  using namespace std::chrono;
  int next = static_cast<int>(year_month_day(floor<days>(system_clock::now())).year()) + 1;
  std::string weekday = "SunMonTueWedThuFriSat";
  weekday = weekday.substr(
      size_t{3} * std::chrono::weekday(sys_days{year{next} / March / 15}).c_encoding(), 3);
  std::string yy = std::to_string(next % 100);
  if (yy.size() < 2) yy = "0" + yy;

  MessageFolder folder;
  folder.Add("FUTURE.MSG", "Subject: from the future\r\n\r\nbody\r\n", {next, 3, 15, 8, 30});
  ASSERT_EQ(folder.Run().exit_code, 0);
  auto heads = RecordHeads(folder.Mailbox());
  ASSERT_EQ(heads.size(), 1u);
  // The weekday stays the one of the date before the century was changed.
  EXPECT_EQ(heads[0].first, "From - " + weekday + " Mar 15 08:30:00 19" + yy);
  EXPECT_NE(heads[0].second.find("FUTURE.MSG 03/15/" + yy + "   08:30A"), std::string::npos)
      << heads[0].second;
}

// The copy's rules, at the edges of the blocks it reads and on its quicker
// roads, are the mail store's unit table (host/mail_store_test.cc); this is
// one of them through the whole program, for the wiring: a CR LF that the
// edge of the first block cuts.
TEST(MailboxTest, ABlockEdgeInsideALineEndChangesNothing) {
  const size_t block = ProgramBlockSize();
  ASSERT_GT(block, 16u);
  std::string bytes = "Subject: boundary\r\n\r\n";
  bytes += std::string(block - 4 - bytes.size() - 2, 'x') + "\r\n" + "abc\r" + "\nnext\r\n";
  MessageFolder folder;
  folder.Add("BOUNDARY.MSG", bytes);
  ProcessResult run = folder.Run();
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const std::string mailbox = folder.Mailbox();
  size_t body = 0;
  for (int line = 0; line < 4 && body != std::string::npos; ++line) {
    body = mailbox.find("\r\n", body);
    if (body != std::string::npos) body += 2;
  }
  ASSERT_NE(body, std::string::npos);
  ASSERT_TRUE(mailbox.ends_with("\r\r\n\r\r\n"));
  EXPECT_TRUE(mailbox.substr(body, mailbox.size() - body - 6) ==
              testing_support::ExpectedBody(bytes));
}

}  // namespace
}  // namespace kestrel_test
