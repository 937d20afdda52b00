// What kestrel promises under hostile conditions: it only ever adds to its
// two files, one run at a time, every record either whole or named as the
// place where the mailbox became incomplete, and no failure reported as
// success. Each mailbox is read back with Python's mailbox module.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/kestrel/message_folder.h"
#include "tests/support/pty_session.h"

namespace kestrel_test {
namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::RunOptions;

constexpr uid_t kNobody = 65534;

bool Shows(const ProcessResult& run, const std::string& text) {
  return run.out.find(text) != std::string::npos;
}

// The messages Python's mailbox module finds in `box`: one line each, with
// the X-PMMail-file header and whether the message ends in the closing lines
// ("closed") or not ("open").
std::vector<std::string> PythonMessages(const fs::path& box) {
  const char* kReader = R"PY(
import mailbox, sys
box = mailbox.mbox(sys.argv[1], create=False)
for key in box.keys():
    raw = box.get_bytes(key)
    head = b""
    for line in raw.split(b"\r\n"):
        if line.startswith(b"X-PMMail-file: "):
            head = line[len(b"X-PMMail-file: "):]
            break
        if line == b"":
            break
    closed = b"closed" if raw.endswith(b"\r\r\n\r\r\n") else b"open"
    sys.stdout.buffer.write(head + b"|" + closed + b"\n")
)PY";
  testing_support::ScratchDir scratch;
  const fs::path script = scratch.Write("reader.py", kReader);
  ProcessResult read = testing_support::RunProcess({"python3", script.string(), box.string()});
  EXPECT_EQ(read.exit_code, 0) << read.err;
  std::vector<std::string> messages;
  std::istringstream lines(read.out);
  for (std::string line; std::getline(lines, line);) messages.push_back(line);
  return messages;
}

// The lines of converted.files after its heading, without their line ends.
std::vector<std::string> ListedLines(const std::string& list) {
  std::vector<std::string> lines;
  std::istringstream in(list);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line == "\r" || line.starts_with("Files converted")) continue;
    lines.push_back(line);
  }
  return lines;
}

// Runs kestrel in the folder as an unprivileged user: under setpriv as
// nobody when the test runs as root, as the test's own user otherwise.
ProcessResult RunUnprivileged(const MessageFolder& folder) {
  RunOptions options;
  options.cwd = folder.path();
  options.env.emplace("TZ", "UTC");
  if (geteuid() != 0) return testing_support::RunProcess({KestrelPath().string()}, options);
  chmod(folder.path().c_str(), 0777);
  return testing_support::RunProcess(
      {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", KestrelPath().string()},
      options);
}

// Gives a file to the user RunUnprivileged runs as, with these permissions.
void GiveAway(const fs::path& file, mode_t mode) {
  if (geteuid() == 0) {
    ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0) << file;
  }
  ASSERT_EQ(chmod(file.c_str(), mode), 0) << file;
}

// A folder on a small file system of its own (a tmpfs of `kib` KiB), when
// this process may mount one; otherwise the run gets a file size limit.
class SmallDisk {
 public:
  SmallDisk(const fs::path& where, int kib) : where_(where) {
    const std::string size = "size=" + std::to_string(kib) + "k";
    mounted_ = geteuid() == 0 && mount("tmpfs", where.c_str(), "tmpfs", 0, size.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path where_;
  bool mounted_ = false;
};

// A disk that fills while the mailbox is written: wherever it fills, the
// run names the first message that is not saved, cuts its record away again,
// so that every message in the mailbox is whole, lists only whole ones, claims
// no success and ends with 4. Records are written some at a time, so the run
// may have gone on to later messages before the write fails. The disk is a
// tmpfs of its own where this process may mount one, else a file size limit.
TEST(GuaranteeTest, AFullDiskLeavesOnlyWholeRecordsAndNamesWhereItStopped) {
  struct Message {
    std::string name;
    std::string bytes;
  };
  struct Case {
    std::string what;
    std::vector<Message> messages;
    long long free_bytes;     // room for the output files
    int tmpfs_kib = 0;        // the size of the tmpfs; 0: the size limit alone
    size_t whole = 0;         // whole messages in the mailbox; kAny: any number short of all
    std::string list = "";    // converted.files, when the case says what it holds
    std::string unseen = "";  // what the screen never shows
    std::vector<std::string> shown = {};  // lines the screen shows
  };
  constexpr size_t kAny = std::string::npos;
  const Stamp stamp;  // 01/05/04 09:40P
  std::vector<Case> cases = {
      {"a record cut inside",
       {{"A.MSG", "Subject: a\r\n\r\nfits\r\n"},
        {"B.MSG", "Subject: b\r\n\r\n" + std::string(20000, 'b') + "\r\n"},
        {"C.MSG", "Subject: c\r\n\r\nnever saved\r\n"}},
       4096,
       0,
       1,
       "Files converted in this directory:\r\n\r\r\n1 A.MSG   01/05/04   09:40P   20 bytes\r\n",
       "",
       {" Could not write to \"converted.msgs\": File too large.",
        " PMMail files from  B.MSG, No.  2 on were not converted;",
        " the mailbox ends with the last whole message."}},
      // A message longer than a batch is written as it is copied.
      {"the header of a long message",
       {{"LONG.MSG", "Subject: long\r\n\r\n" + std::string(400000, 'l') + "\r\n"},
        {"NEXT.MSG", "Subject: next\r\n\r\nnever reached\r\n"}},
       64,
       0,
       0,
       "Files converted in this directory:\r\n\r\r\n",
       "NEXT.MSG",
       {" Could not write to \"converted.msgs\": File too large.",
        " PMMail file  LONG.MSG, No.  1 was not converted;"}},
  };
  // Seven messages of 20 KB with little room beside them.
  for (int free_kib = 8; free_kib <= 80; free_kib += 8) {
    Case c{"seven messages, free KiB: " + std::to_string(free_kib),
           {},
           free_kib * 1024LL,
           7 * 20 + free_kib,  // each message takes five 4 KiB pages
           kAny};
    for (char name = 'A'; name <= 'G'; ++name) {
      c.messages.push_back(
          {std::string(1, name) + ".MSG",
           "Subject: " + std::string(1, name) + "\r\n\r\n" + std::string(20000, name) + "\r\n"});
    }
    cases.push_back(std::move(c));
  }
  // Thirty messages of 20 KB: a batch of 256 KiB fills inside the thirteenth
  // and the twenty-sixth, whose first bytes go with it; the size limit falls
  // before, inside and after those batches.
  for (int limit_kib : {200, 250, 256, 262, 270, 300, 500, 515, 530}) {
    Case c{"thirty messages, size limit KiB: " + std::to_string(limit_kib),
           {},
           limit_kib * 1024LL,
           0,
           kAny};
    for (int i = 0; i < 30; ++i) {
      const std::string name = "M" + std::to_string(100 + i);
      c.messages.push_back({name + ".MSG", "Subject: " + name + "\r\n\r\n" +
                                               std::string(20000, static_cast<char>('a' + i % 26)) +
                                               "\r\n"});
    }
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageFolder folder;
    const fs::path disk = folder.path() / "disk";
    fs::create_directory(disk);
    std::optional<SmallDisk> small;
    if (c.tmpfs_kib > 0) small.emplace(disk, c.tmpfs_kib);
    RunOptions options;
    options.cwd = disk;
    options.env.emplace("TZ", "UTC");
    if (!small || !small->mounted()) options.file_size_limit = c.free_bytes;
    for (const Message& message : c.messages) {
      std::ofstream(disk / message.name, std::ios::binary) << message.bytes;
      SetLastWrite(disk / message.name, stamp);
    }
    ProcessResult run = testing_support::RunProcess({KestrelPath().string()}, options);
    EXPECT_EQ(run.exit_code, 4) << run.out;
    EXPECT_TRUE(Shows(run, " Could not write to \"converted.")) << run.out;
    EXPECT_FALSE(Shows(run, "saved them")) << run.out;
    for (const std::string& line : c.shown) EXPECT_TRUE(Shows(run, line)) << line << run.out;
    if (!c.unseen.empty()) {
      EXPECT_FALSE(Shows(run, c.unseen)) << run.out;
    }

    const std::string list = ReadFile(disk / "converted.files");
    const std::vector<std::string> listed = ListedLines(list);
    const std::vector<std::string> messages = PythonMessages(disk / "converted.msgs");
    // Every message is whole; every listed one is in the mailbox. A list
    // that filled up leaves one whole message unlisted.
    EXPECT_TRUE(list.empty() || list.ends_with("\r\n")) << list;
    if (!c.list.empty()) {
      EXPECT_EQ(list, c.list);
    }
    const std::string box = ReadFile(disk / "converted.msgs");
    EXPECT_TRUE(box.empty() || box.ends_with("\r\r\n\r\r\n")) << box.size();
    ASSERT_GE(messages.size(), listed.size());
    ASSERT_LE(messages.size(), listed.size() + 1);
    if (c.whole != kAny) {
      EXPECT_EQ(messages.size(), c.whole);
    }
    for (size_t i = 0; i < messages.size(); ++i) {
      EXPECT_TRUE(messages[i].ends_with("|closed")) << messages[i];
    }
    for (size_t i = 0; i < listed.size(); ++i) {
      EXPECT_TRUE(listed[i].starts_with(std::to_string(i + 1) + " ")) << listed[i];
    }
    ASSERT_LT(messages.size(), c.messages.size());
    if (messages.size() == listed.size() && !Shows(run, "Could not write to \"converted.files\"")) {
      const std::string first =
          c.messages[messages.size()].name + ", No.  " + std::to_string(messages.size() + 1);
      EXPECT_TRUE(
          Shows(run, " PMMail file  " + first + " was not converted; the mailbox ends with") ||
          Shows(run, " PMMail files from  " + first + " on were not converted;"))
          << run.out;
    }
  }
}

// Output files that the user may write but not read are appended to; their
// end cannot be looked at, so a line end and an empty line go first. Files
// that cannot be written stop the run before anything is written.
TEST(GuaranteeTest, WriteOnlyOutputFilesAreAppendedToAndReadOnlyOnesRefused) {
  const std::string old_box = "From - Mon Jan 5 21:40:00 2004\r\nSubject: old\r\n\r\nold\r\n";
  const std::string old_list = "Files converted in this directory:\r\n\r\r\n1 OLD.MSG\r\n";
  {
    MessageFolder folder;
    folder.Add("A.MSG", "Subject: a\r\n\r\nnew\r\n");
    GiveAway(folder.Add("converted.msgs", old_box), 0200);
    GiveAway(folder.Add("converted.files", old_list), 0200);
    ProcessResult run = RunUnprivileged(folder);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_TRUE(Shows(run, " converted.msgs ended inside a record; the new records follow it."))
        << run.out;
    // Only root reads a write-only file: readable again, for the checks.
    for (const char* name : {"converted.msgs", "converted.files"}) {
      ASSERT_EQ(chmod((folder.path() / name).c_str(), 0600), 0) << name;
    }
    const std::string box = folder.Mailbox();
    EXPECT_TRUE(box.starts_with(old_box + "\r\n\r\nFrom - ")) << box;
    EXPECT_EQ(PythonMessages(folder.path() / "converted.msgs").size(), 2u);
    EXPECT_EQ(folder.List(), old_list + "\r\n" + old_list.substr(0, 39) +
                                 "1 A.MSG   01/05/04   09:40P   19 bytes\r\n");
  }
  {
    MessageFolder folder;
    folder.Add("A.MSG", "Subject: a\r\n\r\nnew\r\n");
    GiveAway(folder.Add("converted.msgs", old_box), 0400);
    ProcessResult run = RunUnprivileged(folder);
    EXPECT_EQ(run.exit_code, 3) << run.out << run.err;
    EXPECT_TRUE(Shows(run, " Could not open \"converted.msgs\" for writing: Permission denied."))
        << run.out;
    EXPECT_TRUE(Shows(run, " Nothing was converted.")) << run.out;
    EXPECT_EQ(folder.Mailbox(), old_box);
    EXPECT_EQ(folder.List(), "");
  }
}

// While another process holds the mailbox (another run's flock, or a
// record lock as mail readers take with fcntl), a run writes nothing and
// says why; two runs started together never mix their records.
TEST(GuaranteeTest, OneRunAtATimeWritesTheFiles) {
  for (const char* lock : {"flock", "fcntl"}) {
    MessageFolder folder;
    folder.Add("A.MSG", "Subject: a\r\n\r\nbody\r\n");
    const fs::path box = folder.Add("converted.msgs", "");
    const int held = open(box.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    if (std::string(lock) == "flock") {
      ASSERT_EQ(flock(held, LOCK_EX), 0);
    } else {
      struct flock whole = {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      ASSERT_EQ(fcntl(held, F_SETLK, &whole), 0);
    }
    ProcessResult run = folder.Run();
    close(held);
    EXPECT_EQ(run.exit_code, 3) << lock << run.out;
    EXPECT_TRUE(Shows(run,
                      " Could not open \"converted.msgs\" for writing: another program is "
                      "writing to it."))
        << lock << run.out;
    EXPECT_TRUE(Shows(run, " Nothing was converted.")) << run.out;
    EXPECT_EQ(folder.Mailbox(), "") << lock;
    EXPECT_EQ(folder.List(), "") << lock;
  }
  {
    MessageFolder folder;
    for (int i = 0; i < 300; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "M%04d.MSG", i);
      folder.Add(name,
                 "Subject: " + std::string(name) + "\r\n\r\n" + std::string(3000, 'x') + "\r\n");
    }
    RunOptions options;
    options.cwd = folder.path();
    options.env.emplace("TZ", "UTC");
    options.env.emplace("KESTREL", KestrelPath().string());
    ProcessResult both = testing_support::RunProcess(
        {"sh", "-c", "\"$KESTREL\" >one.out & \"$KESTREL\" >two.out; a=$?; wait $!; echo $a $?"},
        options);
    std::istringstream codes(both.out);
    int first = -1, second = -1;
    codes >> first >> second;
    // Each run either converted everything or was turned away whole.
    for (int code : {first, second}) EXPECT_TRUE(code == 0 || code == 3) << both.out;
    const size_t whole_runs = (first == 0) + (second == 0);
    const std::vector<std::string> messages = PythonMessages(folder.path() / "converted.msgs");
    ASSERT_EQ(messages.size(), 300 * whole_runs);
    for (size_t i = 0; i < messages.size(); ++i) {
      char want[32];
      std::snprintf(want, sizeof want, "%zu   M%04zu.MSG", i % 300 + 1, i % 300);
      EXPECT_TRUE(messages[i].starts_with(want)) << i << ": " << messages[i];
    }
  }
}

// A screen nobody reads any more (the output piped into `head`, which has
// ended) is given up: every message is still converted, and the return code
// is about them.
TEST(GuaranteeTest, AReaderOfTheScreenThatGoesAwayDoesNotStopTheRun) {
  MessageFolder folder;
  for (int i = 0; i < 50; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%04d.MSG", i);
    folder.Add(name, "Subject: " + std::string(name) + "\r\n\r\nbody\r\n");
  }
  RunOptions options;
  options.cwd = folder.path();
  options.env.emplace("TZ", "UTC");
  options.env.emplace("KESTREL", KestrelPath().string());
  ProcessResult run = testing_support::RunProcess(
      {"sh", "-c", "{ \"$KESTREL\"; echo $? >rc; } | head -c 400 >/dev/null"}, options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFile(folder.path() / "rc"), "0\n");
  EXPECT_EQ(PythonMessages(folder.path() / "converted.msgs").size(), 50u);
  EXPECT_EQ(ListedLines(folder.List()).size(), 50u);
}

// Runs kestrel with one system call failing (see failing_calls_shim.cc).
ProcessResult RunWithFailing(const MessageFolder& folder, const char* call) {
  RunOptions options;
  options.env.emplace("LD_PRELOAD", FAILING_CALLS_SHIM);
  options.env.emplace("KESTREL_TEST_FAIL", call);
  // Under AddressSanitizer its run-time must otherwise come first.
  options.env.emplace("ASAN_OPTIONS", "verify_asan_link_order=0");
  return folder.Run(options);
}

// A message file that another program cuts short or adds to while it is
// read is named as changed; what was taken of it is cut away again, it is
// not listed, and the others are converted (1).
TEST(GuaranteeTest, AMessageThatChangesWhileItIsReadIsCutAwayAndNamed) {
  for (const char* change : {"shrink", "grow"}) {
    SCOPED_TRACE(change);
    const std::string name = std::string(change) == "shrink" ? "SHRINK.MSG" : "GROW.MSG";
    MessageFolder folder;
    folder.Add("A.MSG", "Subject: a\r\n\r\nfirst\r\n");
    folder.Add(name, "Subject: big\r\n\r\n" + std::string(5 << 20, 'x') + "\r\n");
    folder.Add("Z.MSG", "Subject: z\r\n\r\nlast\r\n");
    ProcessResult run = RunWithFailing(folder, change);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(
        Shows(run, " PMMail file  " + name + " changed during the conversion; not converted."))
        << run.out;
    const std::vector<std::string> messages = PythonMessages(folder.path() / "converted.msgs");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].starts_with("1   A.MSG")) << messages[0];
    EXPECT_TRUE(messages[1].starts_with("3   Z.MSG")) << messages[1];
    EXPECT_EQ(folder.Mailbox().find("xxxx"), std::string::npos);
    const std::vector<std::string> listed = ListedLines(folder.List());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[1].starts_with("3 Z.MSG")) << listed[1];
  }
}

// On a file system without locks the run cannot keep others out: it says so
// and converts as usual.
TEST(GuaranteeTest, AFileSystemWithoutLocksIsNamedAndTheRunGoesOn) {
  MessageFolder folder;
  folder.Add("A.MSG", "Subject: a\r\n\r\nbody\r\n");
  ProcessResult run = RunWithFailing(folder, "flock");
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(
      Shows(run, " This file system cannot lock \"converted.msgs\": make sure that no other"))
      << run.out;
  EXPECT_TRUE(Shows(run, " Found  1 *.msg files and saved them in \"converted.msgs\".")) << run.out;
  EXPECT_EQ(PythonMessages(folder.path() / "converted.msgs").size(), 1u);
}

// The summary says the messages were saved only once they are on the disk:
// a flush that fails at the end is a write failure.
TEST(GuaranteeTest, AFlushToTheDiskThatFailsIsAWriteFailure) {
  MessageFolder folder;
  folder.Add("A.MSG", "Subject: a\r\n\r\nbody\r\n");
  ProcessResult run = RunWithFailing(folder, "fsync");
  EXPECT_EQ(run.exit_code, 4) << run.out << run.err;
  EXPECT_TRUE(Shows(run, " Could not write to \"converted.msgs\": Input/output error.")) << run.out;
  EXPECT_TRUE(Shows(run, " \"converted.msgs\" may be incomplete on the disk.")) << run.out;
  EXPECT_FALSE(Shows(run, "saved them")) << run.out;
}

// An output file that is, or leads to, a message file (one the search found,
// or any *.msg) is refused before anything is written, and the message file
// keeps its bytes; a second name of some other file is written as usual.
TEST(GuaranteeTest, AMessageFileIsNeverWrittenTo) {
  const std::string note = "Subject: note\r\n\r\nkeep me\r\n";
  struct Case {
    const char* what;
    const char* output;  // which output file is the link
    bool hard;           // a hard link, else a symbolic one
    const char* target;  // relative to the folder
    const char* shown;   // the end of the reason on the screen; "" when converted
  } cases[] = {
      {"a link to a message found", "converted.msgs", false, "NOTE.MSG", "/NOTE.MSG\"."},
      {"a link to another *.msg", "converted.files", false, "other/X.msg", "/other/X.msg\"."},
      {"a hard link to a message", "converted.msgs", true, "NOTE.MSG",
       "it is the message file \"NOTE.MSG\" under another name."},
      {"a hard link of the list", "converted.files", true, "NOTE.MSG",
       "it is the message file \"NOTE.MSG\" under another name."},
      {"a hard link to some other file", "converted.msgs", true, "backup.mbox", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageFolder folder;
    folder.Add("A.MSG", "Subject: a\r\n\r\nbody\r\n");
    folder.Add("NOTE.MSG", note);
    folder.Add("other/X.msg", note);
    folder.Add("backup.mbox", "");
    if (c.hard) {
      fs::create_hard_link(folder.path() / c.target, folder.path() / c.output);
    } else {
      fs::create_symlink(c.target, folder.path() / c.output);
    }
    ProcessResult run = folder.Run();
    EXPECT_EQ(ReadFile(folder.path() / "NOTE.MSG"), note);
    EXPECT_EQ(ReadFile(folder.path() / "other/X.msg"), note);
    if (std::string(c.shown).empty()) {
      EXPECT_EQ(run.exit_code, 0) << run.out;
      EXPECT_EQ(PythonMessages(folder.path() / "backup.mbox").size(), 2u);
      continue;
    }
    EXPECT_EQ(run.exit_code, 3) << run.out;
    const std::string opening = std::string(" Could not open \"") + c.output + "\" for writing: ";
    EXPECT_TRUE(Shows(run, opening)) << run.out;
    EXPECT_TRUE(Shows(run, c.shown)) << run.out;
    EXPECT_TRUE(Shows(run, " Nothing was converted.")) << run.out;
    const char* other =
        std::string(c.output) == "converted.msgs" ? "converted.files" : "converted.msgs";
    EXPECT_EQ(ReadFile(folder.path() / other), "");
  }
}

// Names that are not regular files, or that lead nowhere, or to the output
// files themselves: each is named on its row, the others are converted, and
// the run ends with 1. None of them holds the run up.
TEST(GuaranteeTest, NamesThatAreNoMessageFilesAreNamedAndPassedOver) {
  MessageFolder folder;
  folder.Add("A.MSG", "Subject: a\r\n\r\nfirst\r\n");
  ASSERT_EQ(mkfifo((folder.path() / "B.MSG").c_str(), 0644), 0);
  fs::create_symlink("nowhere", folder.path() / "C.MSG");
  fs::create_symlink("D.MSG", folder.path() / "D.MSG");
  fs::create_symlink("converted.msgs", folder.path() / "E.MSG");
  fs::create_directory(folder.path() / "dir");
  fs::create_directory_symlink("dir", folder.path() / "G.MSG");
  folder.Add("H.MSG", "Subject: h\r\n\r\nlast\r\n");
  RunOptions options;
  options.timeout = std::chrono::seconds(10);
  options.file_size_limit = 1 << 20;  // a mailbox copied into itself stops here

  ProcessResult run = folder.Run(options);
  EXPECT_EQ(run.exit_code, 1) << run.out;
  for (const char* line : {
           " Could not read PMMail file  B.MSG: Is a FIFO",
           " Could not read PMMail file  C.MSG: No such file or directory",
           " Could not read PMMail file  D.MSG: Too many levels of symbolic links",
           " Skipped PMMail file  E.MSG: it is \"converted.msgs\" itself",
           " Found  6 *.msg files and saved 2 of them in \"converted.msgs\";",
           " 4 could not be read (named above).",
       }) {
    EXPECT_TRUE(Shows(run, line)) << line << "\n" << run.out;
  }
  EXPECT_FALSE(Shows(run, "G.MSG")) << run.out;  // a directory is no entry of the search
  const std::vector<std::string> messages = PythonMessages(folder.path() / "converted.msgs");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[0].starts_with("1   A.MSG")) << messages[0];
  EXPECT_TRUE(messages[1].starts_with("2   H.MSG")) << messages[1];
  EXPECT_EQ(ListedLines(folder.List()).size(), 2u);
}

// A message whose reading fails part-way (here: the memory of the reading
// process, which gives EIO) is cut away again; it is named, not listed, and
// its number is not given again.
TEST(GuaranteeTest, AMessageThatCannotBeReadToItsEndIsCutAwayNamedAndNotListed) {
  MessageFolder folder;
  folder.Add("A.MSG", "Subject: a\r\n\r\nfirst\r\n");
  fs::create_symlink("/proc/self/mem", folder.path() / "B.MSG");
  folder.Add("C.MSG", "Subject: c\r\n\r\nlast\r\n");
  ProcessResult run = folder.Run();
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_TRUE(Shows(run,
                    " Could not read PMMail file  B.MSG to its end: Input/output error; not "
                    "converted."))
      << run.out;
  EXPECT_TRUE(Shows(run, " Found  3 *.msg files and saved 2 of them")) << run.out;
  const std::vector<std::string> messages = PythonMessages(folder.path() / "converted.msgs");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[0].starts_with("1   A.MSG")) << messages[0];
  EXPECT_TRUE(messages[1].starts_with("3   C.MSG")) << messages[1];
  EXPECT_EQ(folder.Mailbox().find("B.MSG"), std::string::npos);
  const std::vector<std::string> listed = ListedLines(folder.List());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_TRUE(listed[0].starts_with("1 A.MSG")) << listed[0];
  EXPECT_TRUE(listed[1].starts_with("3 C.MSG")) << listed[1];
}

// A process allowed few open files (`ulimit -n`) converts a folder of short
// messages as one with the usual limit does: the message files already read
// do not use up what the next messages need.
TEST(GuaranteeTest, AFewOpenFilesAllowedConvertEveryMessage) {
  MessageFolder limited;
  MessageFolder usual;
  for (int i = 0; i < 150; ++i) {
    const std::string name = "M" + std::to_string(1000 + i) + ".MSG";
    const std::string bytes = "Subject: " + std::to_string(i) + "\r\n\r\nbody\r\n";
    limited.Add(name, bytes);
    usual.Add(name, bytes);
  }
  RunOptions few;
  few.open_files_limit = 16;
  const ProcessResult run = limited.Run(few);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Shows(run, " Found  150 *.msg files and saved them")) << run.out;
  EXPECT_FALSE(Shows(run, "Could not read")) << run.out;
  ASSERT_EQ(usual.Run().exit_code, 0);
  EXPECT_EQ(limited.Mailbox(), usual.Mailbox());
  EXPECT_EQ(limited.List(), usual.List());
}

// An earlier run that was cut short left the files ending anywhere: the new
// records and the new list start on their own, and the old bytes stay.
TEST(GuaranteeTest, FilesLeftUnfinishedByAnEarlierRunAreContinuedCleanly) {
  const std::string record = "From - Mon Jan 5 21:40:00 2004\r\nSubject: old\r\n\r\nold\r\n";
  struct Case {
    const char* what;
    std::string box;
    std::string list;
    const char* box_added;   // what goes between the old bytes and the new record
    const char* list_added;  // and before the new heading
  } cases[] = {
      {"inside a line", record + "half a li", "Files converted in this directory:\r\n\r\r\n1 A",
       "\r\n\r\n", "\r\n"},
      {"after a line end", record, "Files converted in this directory:\r\n", "\r\n", ""},
      {"after the closing lines", record + "\r\r\n\r\r\n", "", "", ""},
      {"after an empty LF line", record + "x\n\n", "", "", ""},
  };
  for (const Case& c : cases) {
    MessageFolder folder;
    folder.Add("A.MSG", "Subject: a\r\n\r\nnew\r\n");
    folder.Add("converted.msgs", c.box);
    folder.Add("converted.files", c.list);
    ProcessResult run = folder.Run();
    EXPECT_EQ(run.exit_code, 0) << c.what << run.out;
    EXPECT_TRUE(folder.Mailbox().starts_with(c.box + c.box_added + "From - ")) << c.what;
    EXPECT_TRUE(folder.List().starts_with(c.list + c.list_added + "Files converted")) << c.what;
    EXPECT_EQ(Shows(run, " converted.msgs ended inside a record; the new records follow it."),
              !std::string(c.box_added).empty())
        << c.what << run.out;
    EXPECT_EQ(Shows(run, " converted.files ended inside a line; the new list follows it."),
              !std::string(c.list_added).empty())
        << c.what << run.out;
    const std::vector<std::string> messages = PythonMessages(folder.path() / "converted.msgs");
    ASSERT_EQ(messages.size(), 2u) << c.what;
    EXPECT_TRUE(messages[1].starts_with("1   A.MSG")) << c.what << messages[1];
  }
}

// Control characters of a name would end a header or a list line: they show
// as "?", while the file is read under its own name.
TEST(GuaranteeTest, ControlCharactersOfANameShowAsQuestionMarks) {
  MessageFolder folder;
  folder.Add("A\nB.MSG", "Subject: ab\r\n\r\nfirst\r\n");
  folder.Add("C\rD.MSG", "Subject: cd\r\n\r\nsecond\r\n");
  folder.Add("E\x7f\x01.MSG", "Subject: e\r\n\r\nthird\r\n");
  folder.Add("\xc3\x9c.MSG", "Subject: u\r\n\r\nfourth\r\n");
  ProcessResult run = folder.Run();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const std::vector<std::string> messages = PythonMessages(folder.path() / "converted.msgs");
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_TRUE(messages[0].starts_with("1   A?B.MSG 01/05/04")) << messages[0];
  EXPECT_TRUE(messages[1].starts_with("2   C?D.MSG 01/05/04")) << messages[1];
  EXPECT_TRUE(messages[2].starts_with("3   E??.MSG 01/05/04")) << messages[2];
  EXPECT_TRUE(messages[3].starts_with("4   \xc3\x9c.MSG 01/05/04")) << messages[3];
  EXPECT_NE(folder.Mailbox().find("\r\n\r\nsecond\r\n"), std::string::npos);
  const std::vector<std::string> listed = ListedLines(folder.List());
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_TRUE(listed[0].starts_with("1 A?B.MSG   01/05/04")) << listed[0];
  EXPECT_TRUE(Shows(run, " Converting PMMail file  C?D.MSG, No.  2")) << run.out;
}

// Only a line with the blank after "From" is escaped, also as the very last
// line of a file without a line end.
TEST(GuaranteeTest, ALastLineFromWithoutABlankIsCopiedUnchanged) {
  for (const char* last : {"From", ">From", ">>From", "From\x1a", "From \x1a"}) {
    MessageFolder folder;
    const std::string bytes = std::string("Subject: x\r\n\r\nbody\r\n") + last;
    folder.Add("LAST.MSG", bytes);
    ASSERT_EQ(folder.Run().exit_code, 0) << last;
    const std::string box = folder.Mailbox();
    const std::string want = testing_support::ExpectedBody(bytes) + "\r\r\n\r\r\n";
    EXPECT_TRUE(box.ends_with(want)) << last << ": " << box;
  }
}

// A file dated after 2262 (where a nanosecond count overflows) gets its
// own two-digit year, read as any other.
TEST(GuaranteeTest, FileTimesFarInTheFutureDoNotOverflow) {
  MessageFolder folder;
  const fs::path file = folder.Add("FAR.MSG", "Subject: far\r\n\r\nbody\r\n", {2300, 1, 1, 9, 30});
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  if (st.st_mtim.tv_sec < 10'000'000'000) GTEST_SKIP() << "this file system cannot hold 2300";
  ProcessResult run = folder.Run();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(folder.Mailbox().starts_with("From - Sat Jan 1 09:30:00 2000\r\n"))
      << folder.Mailbox();
  EXPECT_NE(folder.Mailbox().find("X-PMMail-file: 1   FAR.MSG 01/01/00   09:30A"),
            std::string::npos);
}

// The shell after the run: the colours the program switched on are off again.
TEST(GuaranteeTest, TheTerminalsColoursAreResetWhenTheRunEnds) {
  MessageFolder folder;
  folder.Add("A.MSG", "Subject: a\r\n\r\nbody\r\n");
  testing_support::PtyOptions options;
  options.cwd = folder.path();
  options.env.emplace("TZ", "UTC");
  testing_support::PtySession screen({KestrelPath().string()}, options);
  ASSERT_EQ(screen.WaitExit(), 0);
  const std::string& raw = screen.RawOutput();
  const size_t last_colour = raw.rfind("\x1b[1;32;40m");
  ASSERT_NE(last_colour, std::string::npos);
  EXPECT_NE(raw.find("\x1b[0m", last_colour), std::string::npos);
}

}  // namespace
}  // namespace kestrel_test
