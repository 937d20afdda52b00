// Runs that cannot do all of their work: the user is told what went wrong,
// the summary claims no success it did not have, and the return code says so.
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "tests/kestrel/message_folder.h"

namespace kestrel_test {
namespace {

using testing_support::ProcessResult;

// Stands only in the summary of a full success: a partial one reads "saved 2 of them in", which
// does not contain this text, so its absence shows that no full success was claimed.
const char kSuccess[] = "*.msg files and saved them in";

bool Shows(const ProcessResult& run, const std::string& line) {
  return run.out.find(line) != std::string::npos;
}

TEST(FailureTest, MessageFileThatCannotBeReadIsNamedCountedAndLeftOut) {
  MessageFolder folder;
  // The fixed time makes the expected rows exact: it becomes "01/05/04" in the mailbox header and
  // "09:00A" in the list. The size there counts the bytes as stored: 12 for the subject line, 2
  // for the empty line and 7 for "first" with its line end give 21.
  folder.Add("A.MSG", "Subject: a\r\n\r\nfirst\r\n", {2004, 1, 5, 9, 0});
  folder.AddUnreadable("B.MSG");
  folder.Add("C.MSG", "Subject: c\r\n\r\nthird\r\n", {2004, 1, 6, 9, 0});

  ProcessResult run = folder.Run();
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_TRUE(Shows(run, " Could not read PMMail file  B.MSG: No such device or address"))
      << run.out;
  EXPECT_TRUE(Shows(run, " Found  3 *.msg files and saved 2 of them in \"converted.msgs\";"))
      << run.out;
  EXPECT_TRUE(Shows(run, " 1 could not be read (named above).")) << run.out;
  EXPECT_FALSE(Shows(run, kSuccess)) << run.out;

  // No empty stand-in record; the numbers of the others run on without a gap.
  std::string mailbox = folder.Mailbox();
  // C.MSG is the third file found but gets number 2, since a file that cannot be opened uses up no
  // number. One that fails part-way through its reading does keep its number.
  EXPECT_NE(mailbox.find("X-PMMail-file: 1   A.MSG 01/05/04"), std::string::npos) << mailbox;
  EXPECT_NE(mailbox.find("X-PMMail-file: 2   C.MSG 01/06/04"), std::string::npos) << mailbox;
  EXPECT_EQ(mailbox.find("B.MSG"), std::string::npos) << mailbox;
  EXPECT_EQ(folder.List(),
            "Files converted in this directory:\r\n\r\r\n"
            "1 A.MSG   01/05/04   09:00A   21 bytes\r\n"
            "2 C.MSG   01/06/04   09:00A   21 bytes\r\n");
}

TEST(FailureTest, NoMessagesStillEndsWithTheSummary) {
  MessageFolder folder;
  folder.Add("notes.txt", "not a message\r\n");
  ProcessResult run = folder.Run();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Shows(run, " Found  0 *.msg files and saved them in \"converted.msgs\".")) << run.out;
  EXPECT_TRUE(
      Shows(run, " and copy the renamed file to your directory for Mozilla/Thunderbird mail."))
      << run.out;
  // The mailbox must exist even with nothing to put in it; the comparison below speaks only of its
  // content.
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "converted.msgs"));
  EXPECT_EQ(folder.Mailbox(), "");
  EXPECT_EQ(folder.List(), "Files converted in this directory:\r\n\r\r\n");
}

TEST(FailureTest, OutputFileThatCannotBeOpenedStopsBeforeAnythingIsWritten) {
  for (const char* blocked : {"converted.msgs", "converted.files"}) {
    MessageFolder folder;
    folder.Add("A.MSG", "Subject: a\r\n\r\nbody\r\n");
    // A directory under the output file's name makes opening it for writing fail with EISDIR, for
    // root too, whom permission bits would not stop.
    std::filesystem::create_directory(folder.path() / blocked);

    ProcessResult run = folder.Run();
    EXPECT_EQ(run.exit_code, 3) << blocked << run.out;
    EXPECT_TRUE(
        Shows(run, std::string(" Could not open \"") + blocked + "\" for writing: Is a directory."))
        << blocked << run.out;
    EXPECT_TRUE(Shows(run, " Nothing was converted.")) << blocked << run.out;
    EXPECT_FALSE(Shows(run, "Converting PMMail file")) << blocked << run.out;
    EXPECT_FALSE(Shows(run, kSuccess)) << blocked << run.out;
    for (const char* other : {"converted.msgs", "converted.files"}) {
      std::filesystem::path file = folder.path() / other;
      // The std::string makes this compare the text, not two pointers. The other file may be
      // absent or already created, but if it is there it must be empty.
      if (other == std::string(blocked) || !std::filesystem::exists(file)) continue;
      EXPECT_EQ(std::filesystem::file_size(file), 0u) << blocked << ": " << other;
    }
  }
}

// A directory removed while the program stands in it cannot be searched.
TEST(FailureTest, SearchThatFailsIsToldAndConvertsNothing) {
  MessageFolder folder;
  testing_support::RunOptions options;
  options.cwd = folder.path();
  options.env.emplace("TZ", "UTC");
  // The path after the script arrives as $0, so it needs no escaping inside it. The steps are
  // joined by &&, so kestrel starts only if the directory was really removed, and exec runs it in
  // the shell's own process, still standing there.
  ProcessResult run = testing_support::RunProcess(
      {"sh", "-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\"", KestrelPath().string()},
      options);
  EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
  EXPECT_TRUE(
      Shows(run, " The search for *.msg files in this directory failed; nothing was converted."))
      << run.out;
  // Even "Found  0" would be wrong here: a failed search is not an empty folder, which ends with
  // 0.
  EXPECT_FALSE(Shows(run, " Found ")) << run.out;
}

}  // namespace
}  // namespace kestrel_test
