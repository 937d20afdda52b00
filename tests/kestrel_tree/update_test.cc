// kestrel-tree --update after an earlier kestrel-tree: only the mail that
// arrived since is added, each folder's mailbox then holding what kestrel
// writes in that folder; nothing else in DEST changes; what the user removed
// in Thunderbird does not come back; an interrupted update run again leaves
// every message there exactly once; a DEST it cannot update is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/kestrel_tree/tree_run.h"
#include "tests/support/child_exec.h"
#include "tests/support/run_process.h"

namespace kestrel_tree_test {
namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;

// A message file with a last-write time `minutes` after a fixed moment.
void AddMessage(const testing_support::ScratchDir& scratch, const std::string& path, int minutes,
                const std::string& body = "body") {
  const fs::path file =
      scratch.Write(path, "Subject: " + path + "\r\n\r\n" + body + "\r\nFrom here on.\r\n");
  fs::last_write_time(
      file, fs::file_time_type(std::chrono::seconds(1073000000)) + std::chrono::minutes(minutes));
}

// pmmail/ with three folders below the top; out/ and home/ beside it.
struct Migration {
  testing_support::ScratchDir scratch;
  fs::path source = scratch.path() / "pmmail";
  fs::path dest = scratch.path() / "out/PMMail";
  fs::path home = scratch.path() / "home";

  Migration() {
    AddMessage(scratch, "pmmail/A.MSG", 1);
    AddMessage(scratch, "pmmail/Inbox.FLD/1.MSG", 2);
    AddMessage(scratch, "pmmail/Inbox.FLD/2.MSG", 3);
    AddMessage(scratch, "pmmail/Sent.FLD/1.MSG", 4);
    AddMessage(scratch, "pmmail/Other.FLD/1.MSG", 5);
    fs::create_directories(scratch.path() / "out");
    fs::create_directories(home);
  }
  ProcessResult Run(std::vector<std::string> args, long long file_size_limit = 0) const {
    args.emplace_back("../out/PMMail");
    return RunKestrelTree(source, args, home, file_size_limit);
  }
  // What kestrel writes in a copy of the PMMail folder `folder`.
  std::string Kestrel(const std::string& folder) const {
    static int n = 0;
    return RunKestrelOnCopy(source / folder, scratch.path() / "work" / std::to_string(++n)).mailbox;
  }
  std::string Mailbox(const std::string& place) const {
    return testing_support::ReadFile(MboxPath(dest, place));
  }
  // kestrel-tree --update with the shim `shim` preloaded, set up by `env`.
  ProcessResult RunPreloaded(const char* shim,
                             const std::map<std::string, std::string>& env) const {
    testing_support::RunOptions options;
    options.cwd = source;
    options.env = env;
    options.env["TZ"] = "UTC";
    options.env["HOME"] = home.string();
    options.env["LD_PRELOAD"] = shim;
    options.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    return testing_support::RunProcess({KestrelTreePath().string(), "--update", "../out/PMMail"},
                                       options);
  }
};

bool Shows(const ProcessResult& run, const std::string& text) {
  return run.out.find(text) != std::string::npos;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(UpdateTest, OnlyTheNewMailIsAddedNumberedOnAndNothingElseChanges) {
  Migration m;
  ASSERT_EQ(m.Run({}).exit_code, 0);
  const std::string top = m.Mailbox("");
  const std::string other = m.Mailbox("Other");
  const std::string before = Listing(m.scratch.path() / "out");
  AddMessage(m.scratch, "pmmail/Inbox.FLD/3.MSG", 6);
  AddMessage(m.scratch, "pmmail/Sent.FLD/2.MSG", 7);
  AddMessage(m.scratch, "pmmail/New.FLD/1.MSG", 8);
  AddMessage(m.scratch, "pmmail/New.FLD/Deeper.FLD/1.MSG", 9);
  // A folder the user made in Thunderbird takes its name: the new PMMail
  // folder of that name gets another.
  m.scratch.Write("out/PMMail.sbd/Extra", "");
  AddMessage(m.scratch, "pmmail/extra.FLD/1.MSG", 10);

  const ProcessResult run = m.Run({"--update"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  // Each mailbox is what kestrel writes in the whole folder: the old records
  // as they were, the new ones numbered on behind them.
  for (const auto& [folder, place] :
       std::vector<std::pair<std::string, std::string>>{{"Inbox.FLD", "Inbox"},
                                                        {"Sent.FLD", "Sent"},
                                                        {"New.FLD", "New"},
                                                        {"New.FLD/Deeper.FLD", "New/Deeper"},
                                                        {"extra.FLD", "extra-2"}}) {
    EXPECT_EQ(m.Mailbox(place), m.Kestrel(folder)) << folder;
  }
  EXPECT_EQ(m.Mailbox(""), top);
  EXPECT_EQ(m.Mailbox("Other"), other);
  // The folders with nothing new are not written at all.
  const std::string after = Listing(m.scratch.path() / "out");
  for (const char* untouched : {"PMMail type", "PMMail.sbd/Other type"}) {
    const auto line = [&](const std::string& listing) {
      const size_t at = listing.find(untouched);
      return at == std::string::npos ? std::string()
                                     : listing.substr(at, listing.find('\n', at) - at);
    };
    EXPECT_EQ(line(after), line(before)) << untouched;
    EXPECT_FALSE(line(after).empty()) << untouched;
  }
  EXPECT_TRUE(Shows(run, " 4 of 5 new messages; folder \"PMMail/Sent\": 1 of 1 new")) << run.out;
  EXPECT_TRUE(Shows(run,
                    " Renamed: \"extra.FLD\" becomes folder \"extra-2\" "
                    "(Thunderbird takes it for \"Extra\")."))
      << run.out;
  EXPECT_EQ(m.Mailbox("Extra"), "");
  EXPECT_TRUE(Shows(run, "folder \"PMMail/Other\": nothing new")) << run.out;
  EXPECT_TRUE(Shows(run, " Added 5 new messages to 5 folders (3 of them new) in")) << run.out;
  const std::string report = testing_support::ReadFile(m.home / "kestrel-tree-PMMail-2.files");
  EXPECT_NE(report.find("Files converted in \"Inbox.FLD\" into folder \"PMMail/Inbox\":\r\n\r\r\n"
                        "3 3.MSG   "),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("Other"), std::string::npos) << report;

  // Run again: nothing new, nothing written anywhere.
  const std::string done = Listing(m.scratch.path());
  const ProcessResult again = m.Run({"--update"});
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_TRUE(
      Shows(again, " Nothing new: every message is in \"" + m.dest.string() + "\" already."))
      << again.out;
  EXPECT_EQ(Listing(m.scratch.path()), done);

  // A message file that changed (another size) counts as new; with --read
  // the new records come read.
  AddMessage(m.scratch, "pmmail/Other.FLD/1.MSG", 5, "a longer body than before");
  const ProcessResult changed = m.Run({"--update", "--read"});
  EXPECT_EQ(changed.exit_code, 0) << changed.out << changed.err;
  const std::string grown = m.Mailbox("Other");
  ASSERT_TRUE(grown.starts_with(other));
  EXPECT_EQ(Count(grown, "X-PMMail-file: 2   1.MSG"), 1u) << grown;
  EXPECT_NE(grown.find("X-Mozilla-Status: 0001\r\nX-Mozilla-Status2: 00000000\r\nX-PMMail-file: 2"),
            std::string::npos)
      << grown;
}

// Thunderbird deleted a message (compacting the mailbox), renamed one folder
// and deleted another: nothing of that comes back.
TEST(UpdateTest, WhatTheUserRemovedInThunderbirdDoesNotComeBack) {
  Migration m;
  ASSERT_EQ(m.Run({}).exit_code, 0);
  const std::string inbox = m.Mailbox("Inbox");
  const size_t second = inbox.find("\r\nFrom - ", 1);
  ASSERT_NE(second, std::string::npos);
  const std::string compacted = inbox.substr(second + 2);
  m.scratch.Write("out/PMMail.sbd/Inbox", compacted);
  fs::rename(MboxPath(m.dest, "Sent"), m.scratch.path() / "out/PMMail.sbd/Sent mail");
  fs::remove(MboxPath(m.dest, "Other"));
  AddMessage(m.scratch, "pmmail/Inbox.FLD/3.MSG", 6);
  AddMessage(m.scratch, "pmmail/Sent.FLD/2.MSG", 7);
  AddMessage(m.scratch, "pmmail/Other.FLD/Sub.FLD/1.MSG", 8);

  const ProcessResult run = m.Run({"--update"});
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_TRUE(Shows(run, " Left alone: folder \"PMMail/Sent\" is no longer at")) << run.out;
  EXPECT_TRUE(Shows(run, " Left alone: folder \"PMMail/Other\" is no longer at")) << run.out;
  EXPECT_TRUE(Shows(run, " Left alone: the new folder \"PMMail/Other/Sub\" would go in"))
      << run.out;
  EXPECT_TRUE(Shows(run, " 3 folders were left alone (named above).")) << run.out;
  const std::string now = m.Mailbox("Inbox");
  ASSERT_TRUE(now.starts_with(compacted));
  EXPECT_EQ(Count(now, "X-PMMail-file: "), 2u) << now;
  EXPECT_EQ(Count(now, "X-PMMail-file: 3   3.MSG"), 1u) << now;
  std::set<std::string> below;
  for (const auto& entry : fs::directory_iterator(m.scratch.path() / "out/PMMail.sbd")) {
    below.insert(entry.path().filename().string());
  }
  EXPECT_EQ(below, (std::set<std::string>{"Inbox", "Sent mail", ".kestrel-tree-record"}));
  EXPECT_FALSE(fs::exists(MboxPath(m.dest, "Sent")));
  EXPECT_FALSE(fs::exists(MboxPath(m.dest, "Other")));
  EXPECT_FALSE(fs::exists(MboxPath(m.dest, "Other") += ".sbd"));
}

// An update stopped by a failed write (here the file size limit, in the
// middle of the second new message) is run again: the first new record,
// written whole by the stopped run, is taken back with the rest and written
// once more, so each message is there exactly once.
TEST(UpdateTest, AnInterruptedUpdateRunAgainLeavesEveryMessageThereOnce) {
  Migration m;
  ASSERT_EQ(m.Run({}).exit_code, 0);
  const std::string inbox = m.Mailbox("Inbox");
  AddMessage(m.scratch, "pmmail/Inbox.FLD/3.MSG", 6);
  AddMessage(m.scratch, "pmmail/Inbox.FLD/4.MSG", 7, std::string(300000, 'x'));

  const ProcessResult stopped = m.Run({"--update"}, 100000);
  EXPECT_EQ(stopped.exit_code, 4) << stopped.out << stopped.err;
  EXPECT_TRUE(Shows(stopped, "Run kestrel-tree --update again")) << stopped.out;
  const std::string partly = m.Mailbox("Inbox");
  ASSERT_GT(partly.size(), inbox.size());
  EXPECT_EQ(Count(partly, "X-PMMail-file: 3   3.MSG"), 1u);

  const ProcessResult again = m.Run({"--update"});
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_TRUE(Shows(again, " Took back the " + std::to_string(partly.size() - inbox.size()) +
                               " bytes an interrupted update had added to"))
      << again.out;
  EXPECT_EQ(m.Mailbox("Inbox"), m.Kestrel("Inbox.FLD"));
  const ProcessResult last = m.Run({"--update"});
  EXPECT_EQ(last.exit_code, 0);
  EXPECT_TRUE(Shows(last, " Nothing new")) << last.out;
}

// What an update appended does not read back as written (a disk returning
// other bytes, made by a preloaded shim): the mailbox is cut back to its
// length before the update, and the next update adds the message again.
TEST(UpdateTest, AnUpdateThatDoesNotReadBackAsWrittenIsTakenBack) {
  Migration m;
  ASSERT_EQ(m.Run({}).exit_code, 0);
  const std::string inbox = m.Mailbox("Inbox");
  AddMessage(m.scratch, "pmmail/Inbox.FLD/3.MSG", 6);
  const ProcessResult bad =
      m.RunPreloaded(CORRUPT_READS_SHIM, {{"KESTREL_TEST_CORRUPT", "/PMMail.sbd/Inbox"}});
  EXPECT_EQ(bad.exit_code, 4) << bad.out << bad.err;
  EXPECT_TRUE(Shows(bad, " Could not write to \"")) << bad.out;
  EXPECT_TRUE(Shows(bad, "which is as it was before this run.")) << bad.out;
  EXPECT_EQ(m.Mailbox("Inbox"), inbox);

  const ProcessResult again = m.Run({"--update"});
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_EQ(m.Mailbox("Inbox"), m.Kestrel("Inbox.FLD"));
}

// Killed outright in the middle of a copy (no chance to cut anything back),
// the next update cuts the torn record and what came before it in that run
// away, back to the length recorded, and writes them again.
TEST(UpdateTest, AnUpdateKilledInACopyRunAgainLeavesEveryMessageThereOnce) {
  Migration m;
  ASSERT_EQ(m.Run({}).exit_code, 0);
  const std::string inbox = m.Mailbox("Inbox");
  AddMessage(m.scratch, "pmmail/Inbox.FLD/3.MSG", 6);
  std::string big;
  for (int i = 0; i < 400000; ++i)
    big += "A long line of a big message, number " + std::to_string(i) + "\r\n";
  AddMessage(m.scratch, "pmmail/Inbox.FLD/4.MSG", 7, big);
  testing_support::ExecImage image(
      {KestrelTreePath().string(), "--update", "../out/PMMail"},
      {{"PATH", testing_support::kChildPath}, {"TZ", "UTC"}, {"HOME", m.home.string()}}, {});
  const std::string cwd = m.source.string();
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    testing_support::ExecImage::ResetSignals();
    if (chdir(cwd.c_str()) != 0) _exit(127);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execve(image.program(), image.argv(), image.envp());
    image.FailExec(errno);
  }
  close(null);
  const fs::path mbox = MboxPath(m.dest, "Inbox");
  // Past the small record of 3.MSG: the copy of 4.MSG has begun.
  bool torn = false;
  for (int wait = 0; wait < 50000 && !torn; ++wait) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    std::error_code error;
    torn = fs::file_size(mbox, error) > inbox.size() + 4096;
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(torn) << "the copy of 4.MSG was not seen begun";
  const std::string killed = m.Mailbox("Inbox");
  if (killed.size() >= inbox.size() + big.size()) {
    GTEST_SKIP() << "the copy had ended before the kill came (a machine under load)";
  }

  const ProcessResult again = m.Run({"--update"});
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_TRUE(Shows(again, " Took back the ")) << again.out;
  EXPECT_EQ(m.Mailbox("Inbox"), m.Kestrel("Inbox.FLD"));
}

// Killed outright at each call that changes a file in turn (each write, also
// torn in half, each cut back, each new directory), the update run again
// leaves every folder's mailbox what kestrel writes in the whole folder:
// every message there exactly once; a third run finds nothing new. The run
// that takes back what a killed one wrote is itself killed at each call too.
TEST(UpdateTest, KilledAtAnyWriteAndRunAgainEveryMessageIsThereOnce) {
  Migration m;
  ASSERT_EQ(m.Run({}).exit_code, 0);
  AddMessage(m.scratch, "pmmail/Inbox.FLD/3.MSG", 6);
  AddMessage(m.scratch, "pmmail/Sent.FLD/2.MSG", 7, std::string(200000, 'x'));
  AddMessage(m.scratch, "pmmail/New.FLD/1.MSG", 8);
  AddMessage(m.scratch, "pmmail/New.FLD/2.MSG", 9);
  const std::vector<std::pair<std::string, std::string>> folders = {{".", ""},
                                                                    {"Inbox.FLD", "Inbox"},
                                                                    {"Sent.FLD", "Sent"},
                                                                    {"Other.FLD", "Other"},
                                                                    {"New.FLD", "New"}};
  std::map<std::string, std::string> expected;
  for (const auto& [folder, place] : folders) expected[place] = m.Kestrel(folder);
  // DEST and the home directory as they are at `name`, kept or put back.
  const auto keep = [&](const std::string& name) {
    for (const char* part : {"out", "home"}) {
      fs::remove_all(m.scratch.path() / name / part);
      fs::create_directories(m.scratch.path() / name);
      fs::copy(m.scratch.path() / part, m.scratch.path() / name / part,
               fs::copy_options::recursive);
    }
  };
  const auto put_back = [&](const std::string& name) {
    for (const char* part : {"out", "home"}) {
      fs::remove_all(m.scratch.path() / part);
      fs::copy(m.scratch.path() / name / part, m.scratch.path() / part,
               fs::copy_options::recursive);
    }
  };
  const auto killed_at = [&](int at, bool torn) {
    return m.RunPreloaded(KILLED_AT_WRITE_SHIM, {{"KESTREL_TEST_KILL_AT", std::to_string(at)},
                                                 {"KESTREL_TEST_KILL_TORN", torn ? "1" : "0"}});
  };
  // After a killed run: the next one leaves every message there once.
  const auto run_again = [&](const std::string& where) {
    ProcessResult again = m.Run({"--update"});
    EXPECT_EQ(again.exit_code, 0) << where << "\n" << again.out << again.err;
    for (const auto& [folder, place] : folders) {
      EXPECT_EQ(m.Mailbox(place), expected[place]) << where << ": " << folder;
    }
    const ProcessResult last = m.Run({"--update"});
    EXPECT_TRUE(Shows(last, " Nothing new")) << where << "\n" << last.out;
    return again;
  };
  // Kills the update in the state `name` at call 1, 2, ... until it runs to
  // its end; calls `after` with each kill point and what the next run said.
  const auto sweep = [&](const std::string& name, bool torn, const std::string& what,
                         const std::function<void(int, const ProcessResult&)>& after) {
    for (int at = 1;; ++at) {
      ASSERT_LT(at, 1000) << what << ": the update never ran to its end";
      const std::string where =
          what + " killed at call " + std::to_string(at) + (torn ? ", a write torn in half" : "");
      put_back(name);
      const ProcessResult killed = killed_at(at, torn);
      if (killed.exit_code != 128 + SIGKILL) {
        // No call left to die at: the update ran to its end.
        EXPECT_EQ(killed.exit_code, 0) << where << "\n" << killed.out << killed.err;
        EXPECT_GT(at, 4) << what << ": too few calls to be the whole update";
        return;
      }
      const ProcessResult again = run_again(where);
      if (::testing::Test::HasFailure()) return;  // the first kill point that fails tells it
      after(at, again);
    }
  };

  keep("before");
  int takes_back = 0;  // a kill point after which the next run takes bytes back
  sweep("before", false, "an update", [&](int at, const ProcessResult& again) {
    if (takes_back == 0 && Shows(again, " Took back the ")) takes_back = at;
  });
  sweep("before", true, "an update", [](int, const ProcessResult&) {});
  ASSERT_GT(takes_back, 0) << "no kill point left bytes to take back";
  put_back("before");
  ASSERT_EQ(killed_at(takes_back, false).exit_code, 128 + SIGKILL);
  keep("killed");
  sweep("killed", false, "the update after a killed one", [](int, const ProcessResult&) {});
}

// A line of the record that an interrupted write cut short (here naming a
// new folder by a part of its name) is not read: at the end of the record,
// nor once the next store has ended it with CR LF.
TEST(UpdateTest, ARecordLineCutShortIsNotRead) {
  Migration m;
  ASSERT_EQ(m.Run({}).exit_code, 0);
  AddMessage(m.scratch, "pmmail/New.FLD/1.MSG", 6);
  const fs::path record = m.scratch.path() / "out/PMMail.sbd/.kestrel-tree-record";
  ASSERT_TRUE(fs::exists(record));
  {
    std::string text = testing_support::ReadFile(record);
    text += "begin 5 0 1 2026-01-01 00:00:00\nfolder 5 New.FLD Ne";
    m.scratch.Write(fs::relative(record, m.scratch.path()), text);
  }
  const ProcessResult run = m.Run({"--update"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(m.Mailbox("New"), m.Kestrel("New.FLD"));
  EXPECT_FALSE(fs::exists(MboxPath(m.dest, "Ne")));
  EXPECT_NE(testing_support::ReadFile(record).find("folder 5 New.FLD Ne\r\n"), std::string::npos);
  const ProcessResult again = m.Run({"--update"});
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_TRUE(Shows(again, " Nothing new")) << again.out;
  EXPECT_FALSE(fs::exists(MboxPath(m.dest, "Ne")));
}

// When Thunderbird had the folder after the interrupted update (its index is
// newer than the update), nothing is cut: the records written whole stay,
// count for good, and are not written again; also when the message the
// update stopped at is gone from PMMail meanwhile, so the folder has
// nothing new.
TEST(UpdateTest, AfterThunderbirdHadTheFolderTheWholeRecordsOfAnInterruptedUpdateStay) {
  for (const bool stopped_at_is_gone : {false, true}) {
    SCOPED_TRACE(stopped_at_is_gone ? "4.MSG gone meanwhile" : "4.MSG still there");
    Migration m;
    ASSERT_EQ(m.Run({}).exit_code, 0);
    AddMessage(m.scratch, "pmmail/Inbox.FLD/3.MSG", 6);
    AddMessage(m.scratch, "pmmail/Inbox.FLD/4.MSG", 7, std::string(300000, 'x'));
    ASSERT_EQ(m.Run({"--update"}, 100000).exit_code, 4);
    const std::string partly = m.Mailbox("Inbox");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    m.scratch.Write("out/PMMail.sbd/Inbox.msf", "an index");
    if (stopped_at_is_gone) fs::remove(m.source / "Inbox.FLD/4.MSG");

    const ProcessResult again = m.Run({"--update"});
    EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
    EXPECT_TRUE(Shows(again, "the 1 messages it added whole stay and count.")) << again.out;
    const std::string now = m.Mailbox("Inbox");
    ASSERT_TRUE(now.starts_with(partly));
    EXPECT_EQ(Count(now, "   3.MSG "), 1u);
    EXPECT_EQ(Count(now, "X-PMMail-file: 4   4.MSG "), stopped_at_is_gone ? 0u : 1u);
    // What stayed and counted is in the record for good.
    const ProcessResult last = m.Run({"--update"});
    EXPECT_EQ(last.exit_code, 0) << last.out << last.err;
    EXPECT_TRUE(Shows(last, " Nothing new")) << last.out;
    EXPECT_FALSE(Shows(last, "interrupted update")) << last.out;
    EXPECT_EQ(m.Mailbox("Inbox"), now);
  }
}

// Without subfolders the record lies beside DEST; the first subfolder an
// update adds takes it into DEST.sbd.
TEST(UpdateTest, TheRecordMovesIntoDestSbdWithTheFirstSubfolder) {
  testing_support::ScratchDir scratch;
  AddMessage(scratch, "pmmail/A.MSG", 1);
  fs::create_directories(scratch.path() / "out");
  fs::create_directories(scratch.path() / "home");
  const auto run = [&](std::vector<std::string> args) {
    args.emplace_back("../out/PMMail");
    return RunKestrelTree(scratch.path() / "pmmail", args, scratch.path() / "home");
  };
  ASSERT_EQ(run({}).exit_code, 0);
  const auto entries = [&] {
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(scratch.path() / "out"); it != fs::end(it);
         ++it) {
      names.insert(fs::relative(it->path(), scratch.path() / "out").string());
    }
    return names;
  };
  EXPECT_EQ(entries(), (std::set<std::string>{"PMMail", ".PMMail.kestrel-tree-record"}));
  AddMessage(scratch, "pmmail/Sub.FLD/1.MSG", 2);
  const ProcessResult update = run({"--update"});
  ASSERT_EQ(update.exit_code, 0) << update.out << update.err;
  EXPECT_EQ(entries(), (std::set<std::string>{"PMMail", "PMMail.sbd", "PMMail.sbd/Sub",
                                              "PMMail.sbd/.kestrel-tree-record"}));
  const ProcessResult again = run({"--update"});
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_TRUE(Shows(again, " Nothing new")) << again.out;
}

TEST(UpdateTest, ADestItCannotUpdateIsRefusedWithNothingWritten) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // run in pmmail, after a conversion into out/PMMail
    std::function<void(const Migration& m)> setup;
    std::string says;
  };
  const auto nothing = [](const Migration&) {};
  const Case cases[] = {
      {"a DEST that is not there",
       {"--update", "../out/Other"},
       nothing,
       "/out/Other\" is not there: --update adds to a folder converted before."},
      {"a DEST made by hand",
       {"--update", "../out/Hand"},
       [](const Migration& m) { m.scratch.Write("out/Hand", ""); },
       " There is no record of what went into \""},
      {"a DEST converted from elsewhere",
       {"--update", "../../out/PMMail"},
       [](const Migration& m) { AddMessage(m.scratch, "pmmail/Inbox.FLD/new.MSG", 9); },
       " This folder was converted from \""},
      {"a second conversion into the same DEST",
       {"../out/PMMail"},
       nothing,
       " To add only the mail that arrived since: kestrel-tree --update ../out/PMMail"},
  };
  for (const Case& c : cases) {
    Migration m;
    ASSERT_EQ(m.Run({}).exit_code, 0);
    c.setup(m);
    const std::string before = Listing(m.scratch.path());
    const fs::path cwd = c.args.back().starts_with("../../") ? m.source / "Inbox.FLD" : m.source;
    const ProcessResult run = RunKestrelTree(cwd, c.args, m.home);
    EXPECT_EQ(run.exit_code, 3) << c.what << "\n" << run.out << run.err;
    EXPECT_TRUE(Shows(run, c.says)) << c.what << "\n" << run.out;
    EXPECT_EQ(Listing(m.scratch.path()), before) << c.what;
  }
}

}  // namespace
}  // namespace kestrel_tree_test
