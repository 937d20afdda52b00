// kestrel-tree on the fixture tree and beside it: every folder's mailbox is
// what kestrel writes in that folder, byte for byte, at its place in the Local
// Folders layout; the PMMail tree is not written to; a DEST it cannot use is
// refused with nothing written; the report lies outside the mail tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kestrel_tree/pmmail_tree.h"
#include "tests/kestrel_tree/tree_run.h"
#include "tests/support/held_write_lock.h"
#include "tests/support/run_process.h"

namespace kestrel_tree_test {
namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;

constexpr char kKestrelHeading[] = "Files converted in this directory:\r\n\r\r\n";

// Every entry a conversion of `tree` into DEST "PMMail" makes, relative to
// DEST's directory: each folder's mbox file, a .sbd directory for each
// folder with subfolders, and the record of the conversion (a dot-file,
// which Thunderbird does not show).
std::set<std::string> ExpectedEntries(const PmmailTree& tree) {
  std::set<std::string> entries = {tree.folders.size() > 1 ? "PMMail.sbd/.kestrel-tree-record"
                                                           : ".PMMail.kestrel-tree-record"};
  for (const ExpectedFolder& folder : tree.folders) {
    const fs::path mbox = MboxPath("PMMail", folder.thunderbird);
    entries.insert(mbox.string());
    for (fs::path up = mbox.parent_path(); !up.empty(); up = up.parent_path()) {
      entries.insert(up.string());
    }
  }
  return entries;
}

std::set<std::string> EntriesBelow(const fs::path& dir) {
  std::set<std::string> entries;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::end(it); ++it) {
    entries.insert(fs::relative(it->path(), dir).string());
  }
  return entries;
}

void MakeReadOnly(const fs::path& root) {
  for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
    if (it->is_symlink()) continue;
    fs::permissions(it->path(), it->is_directory() ? fs::perms(0555) : fs::perms(0444));
  }
  fs::permissions(root, fs::perms(0555));
}

TEST(TreeTest, EveryFolderHoldsWhatKestrelWritesThereAndTheSourceIsNotWritten) {
  testing_support::ScratchDir scratch;
  const PmmailTree tree = BuildPmmailTree(scratch.path() / "pmmail");
  const fs::path out = scratch.path() / "out dir";
  const fs::path home = scratch.path() / "home";
  fs::create_directory(out);
  fs::create_directory(home);
  MakeReadOnly(tree.root);
  const std::string before = Listing(tree.root);

  // Read-only means nothing to root: the run is made as nobody, who may write
  // only in "out dir". DEST is relative, and two words joined by the launcher.
  std::vector<std::string> argv = {KestrelTreePath().string(), "../out", "dir/PMMail"};
  if (geteuid() == 0) {
    fs::permissions(scratch.path(), fs::perms(0755));
    fs::permissions(out, fs::perms(0777));
    fs::permissions(home, fs::perms(0777));
    argv.insert(argv.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  }
  testing_support::RunOptions options;
  options.cwd = tree.root;
  options.env["TZ"] = "UTC";
  options.env["HOME"] = home.string();
  const ProcessResult run = testing_support::RunProcess(argv, options);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(Listing(tree.root), before);

  EXPECT_EQ(EntriesBelow(out), ExpectedEntries(tree));
  EXPECT_EQ(EntriesBelow(home), std::set<std::string>{"kestrel-tree-PMMail.files"});

  std::string report;
  int n = 0;
  for (const ExpectedFolder& folder : tree.folders) {
    const KestrelOutput kestrel =
        RunKestrelOnCopy(tree.root / folder.source, scratch.path() / "work" / std::to_string(++n));
    ASSERT_EQ(kestrel.exit_code, 0) << folder.source;
    EXPECT_EQ(testing_support::ReadFile(out / MboxPath("PMMail", folder.thunderbird)),
              kestrel.mailbox)
        << folder.source;
    ASSERT_TRUE(kestrel.list.starts_with(kKestrelHeading));
    report += "Files converted in \"" + (folder.source.empty() ? "." : folder.source) +
              "\" into folder \"PMMail" +
              (folder.thunderbird.empty() ? "" : "/" + folder.thunderbird) + "\":\r\n";
    for (const auto& [source, told] : tree.renamed) {
      if (source == folder.source) report += told + "\r\n";
    }
    report += "\r\r\n" + kestrel.list.substr(sizeof kKestrelHeading - 1);
  }
  EXPECT_EQ(testing_support::ReadFile(home / "kestrel-tree-PMMail.files"), report);

  for (const std::string& link : tree.links) {
    EXPECT_NE(run.out.find(" Not followed: \"" + link + "\" is a link to a directory."),
              std::string::npos)
        << run.out;
  }
  for (const auto& [source, told] : tree.renamed) {
    EXPECT_NE(run.out.find(" " + told), std::string::npos) << told << "\n" << run.out;
  }
  const std::string dest = (out / "PMMail").string();
  EXPECT_NE(run.out.find(" Converted 16 folders with 17 messages into \"" + dest + "\"."),
            std::string::npos)
      << run.out;
  EXPECT_NE(
      run.out.find(" Verified 17 messages in 16 folders: each mailbox reads back as written."),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(" The converted files are listed in \"" + home.string() +
                         "/kestrel-tree-PMMail.files\"."),
            std::string::npos);
  EXPECT_NE(run.out.find(" To read them in Thunderbird: close Thunderbird, then move"),
            std::string::npos);
  EXPECT_NE(run.out.find(" \"PMMail\" and \"PMMail.sbd\" from \"" + out.string() + "\""),
            std::string::npos)
      << run.out;
}

TEST(TreeTest, ADestItCannotUseIsRefusedWithNothingWritten) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // run in the PMMail tree "pmmail"
    std::function<void(const fs::path& scratch)> setup;
    std::string says;
  };
  const auto nothing = [](const fs::path&) {};
  const Case cases[] = {
      {"no DEST and no Thunderbird profile", {}, nothing, " There is no Thunderbird profile: \""},
      {"DEST a file",
       {"../out/PMMail"},
       [](const fs::path& s) { std::ofstream(s / "out/PMMail") << "mail"; },
       "/out/PMMail\" is there already; nothing was converted."},
      {"DEST an empty directory",
       {"../out/PMMail"},
       [](const fs::path& s) { fs::create_directory(s / "out/PMMail"); },
       "/out/PMMail\" is there already"},
      {"DEST a link leading nowhere",
       {"../out/PMMail"},
       [](const fs::path& s) { fs::create_symlink("nowhere", s / "out/PMMail"); },
       "/out/PMMail\" is there already"},
      {"DEST.sbd there",
       {"../out/PMMail"},
       [](const fs::path& s) { fs::create_directory(s / "out/PMMail.sbd"); },
       "/out/PMMail.sbd\" is there already; nothing was converted."},
      {"DEST in SOURCE", {"PMMail"}, nothing, "/pmmail/PMMail\" is inside the PMMail directory"},
      {"DEST in SOURCE by another way",
       {"../out/back/MAIN.ACT/PMMail"},
       [](const fs::path& s) { fs::create_directory_symlink("../pmmail", s / "out/back"); },
       "/pmmail/MAIN.ACT/PMMail\" is inside the PMMail directory"},
      {"no directory for DEST", {"../nowhere/PMMail"}, nothing, "/nowhere\" that DEST goes in"},
      {"a DEST Thunderbird would misread",
       {"../out/Mail.sbd"},
       nothing,
       "Thunderbird would not show a folder named \"Mail.sbd\""},
      {"a DEST with a leading dot",
       {"../out/.hidden"},
       nothing,
       "Thunderbird would not show a folder named \".hidden\" (Thunderbird hides names "
       "beginning with \".\"): choose another name."},
      {"a DEST Thunderbird does not list", {"../out/#Top"}, nothing, "named \"#Top\""},
      {"a DEST ending in ~", {"../out/Top~"}, nothing, "named \"Top~\""},
      {"a DEST Thunderbird reads from a file of its own",
       {"../out/a*b"},
       nothing,
       "named \"a*b\" (Thunderbird cannot keep \"*\")"},
      {"a DEST with a semicolon", {"../out/x;y"}, nothing, "named \"x;y\""},
      {"a DEST with a blank at its end", {"../out/Top "}, nothing, "named \"Top \""},
      {"a DEST too long",
       {"../out/" + std::string(56, 'n')},
       nothing,
       "(Thunderbird keeps at most 55 characters)"},
      {"a DEST that is not UTF-8", {"../out/B\x81ro"}, nothing, "(it is not UTF-8)"},
      {"a DEST Thunderbird takes for a folder beside it",
       {"../profile/Mail/Local", "Folders/\xC3\xA4rger"},
       [](const fs::path& s) {
         fs::create_directories(s / "profile/Mail/Local Folders/\xC3\x84RGER.sbd");
       },
       "Thunderbird would take \"\xC3\xA4rger\" for the folder \"\xC3\x84RGER\" beside it"},
      {"DEST in a profile in use",
       {"../profile/Mail/Local", "Folders/PMMail"},
       [](const fs::path& s) {
         fs::create_directories(s / "profile/Mail/Local Folders");
         std::ofstream(s / "profile/.parentlock").put('\n');
       },
       "/profile\": close it and run again."},
  };
  for (const Case& c : cases) {
    testing_support::ScratchDir scratch;
    const PmmailTree tree = BuildPmmailTree(scratch.path() / "pmmail");
    fs::create_directory(scratch.path() / "out");
    fs::create_directory(scratch.path() / "home");
    c.setup(scratch.path());
    std::optional<testing_support::HeldWriteLock> lock;
    if (fs::exists(scratch.path() / "profile/.parentlock")) {
      lock.emplace(scratch.path() / "profile/.parentlock");
    }
    const std::string before = Listing(scratch.path());
    const ProcessResult run = RunKestrelTree(tree.root, c.args, scratch.path() / "home");
    EXPECT_EQ(run.exit_code, 3) << c.what << "\n" << run.out << run.err;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.what << "\n" << run.out;
    EXPECT_EQ(Listing(scratch.path()), before) << c.what;
  }
}

TEST(TreeTest, IntoTheLocalFoldersOfAProfileNotInUse) {
  testing_support::ScratchDir scratch;
  const PmmailTree tree = BuildPmmailTree(scratch.path() / "pmmail");
  const fs::path local = scratch.path() / "profile/Mail/Local Folders";
  fs::create_directories(local);
  scratch.Write("profile/.parentlock", "");  // left by a Thunderbird that has ended
  const fs::path home = scratch.path() / "home";
  fs::create_directory(home);
  const ProcessResult run = RunKestrelTree(tree.root, {local.string() + "/PMMail"}, home);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  // Only the folders are in the mail tree; the report is in the home directory.
  EXPECT_EQ(EntriesBelow(local), ExpectedEntries(tree));
  const std::string report = testing_support::ReadFile(home / "kestrel-tree-PMMail.files");
  EXPECT_TRUE(report.starts_with("Files converted in \".\" into folder \"PMMail\":\r\n"));
  EXPECT_NE(run.out.find(" The converted files are listed in \"" + home.string() +
                         "/kestrel-tree-PMMail.files\"."),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("To read them in Thunderbird"), std::string::npos) << run.out;

  // Converted again once the folder is gone, the report takes a name of its own.
  fs::remove_all(local / "PMMail.sbd");
  fs::remove(local / "PMMail");
  const ProcessResult again = RunKestrelTree(tree.root, {local.string() + "/PMMail"}, home);
  ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_EQ(testing_support::ReadFile(home / "kestrel-tree-PMMail-2.files"), report);
  EXPECT_EQ(testing_support::ReadFile(home / "kestrel-tree-PMMail.files"), report);
  EXPECT_EQ(EntriesBelow(local), ExpectedEntries(tree));
}

TEST(TreeTest, AMessageThatCannotBeReadIsNamedAndTheTreeIsStillMade) {
  testing_support::ScratchDir scratch;
  scratch.Write("pmmail/Inbox.FLD/A.MSG", "Subject: a\r\n\r\nbody\r\n");
  ASSERT_EQ(mkfifo((scratch.path() / "pmmail/Inbox.FLD/B.MSG").c_str(), 0644), 0);
  fs::create_directory(scratch.path() / "out");
  // A home directory that is the PMMail directory: the report goes above it.
  const ProcessResult run =
      RunKestrelTree(scratch.path() / "pmmail", {"../out/PMMail"}, scratch.path() / "pmmail");
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_NE(run.out.find(" Could not read PMMail file  Inbox.FLD/B.MSG: Is a FIFO"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(" Converted 2 folders with 1 messages"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" 1 files could not be read (named above)."), std::string::npos);
  const KestrelOutput kestrel =
      RunKestrelOnCopy(scratch.path() / "pmmail/Inbox.FLD", scratch.path() / "work");
  EXPECT_EQ(scratch.Read("out/PMMail.sbd/Inbox"), kestrel.mailbox);
  EXPECT_EQ(scratch.Read("out/PMMail"), "");
  EXPECT_NE(scratch.Read("kestrel-tree-PMMail.files").find("1 A.MSG"), std::string::npos);
}

// A folder whose name holds a line feed: the screen and the report show '?'
// there (the folder is still read, and the mbox has its real name).
TEST(TreeTest, ControlCharactersOfAFolderNameShowAsQuestionMarks) {
  testing_support::ScratchDir scratch;
  scratch.Write("pmmail/In\nbox.FLD/A.MSG", "Subject: a\r\n\r\nbody\r\n");
  fs::create_directory(scratch.path() / "out");
  fs::create_directory(scratch.path() / "home");
  const ProcessResult run =
      RunKestrelTree(scratch.path() / "pmmail", {"../out/PMMail"}, scratch.path() / "home");
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find(" Renamed: \"In?box.FLD\" becomes folder \"In_box\""), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("In\nbox"), std::string::npos) << run.out;
  const std::string report = scratch.Read("home/kestrel-tree-PMMail.files");
  EXPECT_NE(report.find("\"In?box.FLD\" into folder \"PMMail/In_box\""), std::string::npos)
      << report;
  EXPECT_EQ(report.find("In\nbox"), std::string::npos) << report;
  EXPECT_NE(scratch.Read("out/PMMail.sbd/In_box").find("body"), std::string::npos);
}

// Every folder gets a name Thunderbird shows as it is, each renaming told
// with its reason on the screen and in the report; PMMail folders without
// messages are kept, other directories without any are left out.
TEST(TreeTest, EveryFolderGetsANameThunderbirdShowsAsItIs) {
  testing_support::ScratchDir scratch;
  const PmmailTree tree = BuildNamingTree(scratch.path() / "pmmail");
  fs::create_directory(scratch.path() / "out");
  fs::create_directory(scratch.path() / "home");
  const ProcessResult run = RunKestrelTree(tree.root, {"../out/PMMail"}, scratch.path() / "home");
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(EntriesBelow(scratch.path() / "out"), ExpectedEntries(tree));
  const std::string report = scratch.Read("home/kestrel-tree-PMMail.files");
  for (const auto& [source, told] : tree.renamed) {
    EXPECT_NE(run.out.find(" " + told), std::string::npos) << told << "\n" << run.out;
    EXPECT_NE(report.find(":\r\n" + told + "\r\n"), std::string::npos) << told << "\n" << report;
  }
  size_t told = 0;
  for (size_t at = run.out.find(" Renamed: "); at != std::string::npos;
       at = run.out.find(" Renamed: ", at + 1)) {
    ++told;
  }
  EXPECT_EQ(told, tree.renamed.size()) << run.out;
  int messages = 0;
  for (const ExpectedFolder& folder : tree.folders) messages += folder.messages;
  EXPECT_NE(run.out.find(" Converted " + std::to_string(tree.folders.size()) + " folders with " +
                         std::to_string(messages) + " messages"),
            std::string::npos)
      << run.out;
}

// A write that fails (the file size limit), and a mailbox that does not
// read back as written (a disk returning other bytes, made by a preloaded
// shim), end the run with the folder named, the temporary tree removed and
// nothing put in place.
TEST(TreeTest, AFailedWriteLeavesNothingBehind) {
  const struct {
    const char* what;
    std::function<void(testing_support::RunOptions&)> setup;
    std::string says;
  } cases[] = {
      {"the file size limit",
       [](testing_support::RunOptions& options) { options.file_size_limit = 100000; },
       " Could not write to \""},
      {"read back otherwise",
       [](testing_support::RunOptions& options) {
         options.env["LD_PRELOAD"] = CORRUPT_READS_SHIM;
         options.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
         options.env["KESTREL_TEST_CORRUPT"] = "/PMMail.sbd/Big";
       },
       "read back, message \"B.MSG\" is not as it was written."},
  };
  for (const auto& c : cases) {
    testing_support::ScratchDir scratch;
    scratch.Write("pmmail/A.MSG", "Subject: a\r\n\r\nbody\r\n");
    scratch.Write("pmmail/Big.FLD/B.MSG", "Subject: b\r\n\r\n" + std::string(200000, 'x'));
    const fs::path out = scratch.path() / "out";
    const fs::path home = scratch.path() / "home";
    fs::create_directory(out);
    fs::create_directory(home);
    testing_support::RunOptions options;
    options.cwd = scratch.path() / "pmmail";
    options.env["TZ"] = "UTC";
    options.env["HOME"] = home.string();
    c.setup(options);
    const ProcessResult failed =
        testing_support::RunProcess({KestrelTreePath().string(), "../out/PMMail"}, options);
    EXPECT_EQ(failed.exit_code, 4) << c.what << failed.out << failed.err;
    EXPECT_NE(failed.out.find(c.says), std::string::npos) << c.what << failed.out;
    EXPECT_NE(failed.out.find(" Stopped in folder \"PMMail/Big\"; nothing was written."),
              std::string::npos)
        << c.what << failed.out;
    EXPECT_EQ(failed.out.find("Verified"), std::string::npos) << c.what << failed.out;
    EXPECT_TRUE(fs::is_empty(out)) << c.what;
    EXPECT_TRUE(fs::is_empty(home)) << c.what;
  }
}

// A folder it cannot search (one nobody may read, and one that may be listed
// but not entered, mode 644, by its owner too) is named and left out; the
// other folders are converted, and the run ends with 1. Read permissions
// mean nothing to root: the run is made as nobody.
TEST(TreeTest, AFolderItCannotSearchIsNamedAndTheRestConverted) {
  testing_support::ScratchDir scratch;
  scratch.Write("pmmail/A.MSG", "Subject: a\r\n\r\nbody\r\n");
  scratch.Write("pmmail/Open.FLD/B.MSG", "Subject: b\r\n\r\nbody\r\n");
  scratch.Write("pmmail/Half.FLD/C.MSG", "Subject: c\r\n\r\nbody\r\n");
  fs::create_directory(scratch.path() / "pmmail/Sealed.FLD");
  const fs::path out = scratch.path() / "out";
  const fs::path home = scratch.path() / "home";
  fs::create_directory(out);
  fs::create_directory(home);
  fs::permissions(scratch.path() / "pmmail/Sealed.FLD", fs::perms::none);
  fs::permissions(scratch.path() / "pmmail/Half.FLD", fs::perms(0644));
  std::vector<std::string> argv = {KestrelTreePath().string(), "../out/PMMail"};
  if (geteuid() == 0) {
    for (const fs::path& dir : {scratch.path(), out, home}) {
      fs::permissions(dir, fs::perms(0777));
    }
    argv.insert(argv.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  }
  testing_support::RunOptions options;
  options.cwd = scratch.path() / "pmmail";
  options.env["TZ"] = "UTC";
  options.env["HOME"] = home.string();
  const ProcessResult run = testing_support::RunProcess(argv, options);
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  for (const char* folder : {"Half.FLD", "Sealed.FLD"}) {
    EXPECT_NE(
        run.out.find(std::string(" Could not search \"") + folder + "\": access denied (error 5);"),
        std::string::npos)
        << folder << run.out;
  }
  EXPECT_NE(run.out.find(" 2 folders could not be searched (named above)."), std::string::npos)
      << run.out;
  EXPECT_EQ(EntriesBelow(out),
            (std::set<std::string>{"PMMail", "PMMail.sbd", "PMMail.sbd/.kestrel-tree-record",
                                   "PMMail.sbd/Open"}));
  fs::permissions(scratch.path() / "pmmail/Sealed.FLD", fs::perms(0755));
  fs::permissions(scratch.path() / "pmmail/Half.FLD", fs::perms(0755));
}

// A reader of the screen that goes away (`| head`, or `| less` and then q)
// does not stop the conversion: the tree is made whole, the report written,
// and the return code is about the mail.
TEST(TreeTest, AReaderOfTheScreenThatGoesAwayDoesNotStopTheRun) {
  testing_support::ScratchDir scratch;
  const PmmailTree tree = BuildPmmailTree(scratch.path() / "pmmail");
  fs::create_directory(scratch.path() / "out");
  fs::create_directory(scratch.path() / "home");
  testing_support::RunOptions options;
  options.cwd = tree.root;
  options.env["TZ"] = "UTC";
  options.env["HOME"] = (scratch.path() / "home").string();
  options.env["TREE"] = KestrelTreePath().string();
  const ProcessResult run = testing_support::RunProcess(
      {"sh", "-c", "{ \"$TREE\" ../out/PMMail; echo $? >../rc; } | head -c 1500 >/dev/null"},
      options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(testing_support::ReadFile(scratch.path() / "rc"), "0\n");
  EXPECT_EQ(EntriesBelow(scratch.path() / "out"), ExpectedEntries(tree));
  EXPECT_EQ(EntriesBelow(scratch.path() / "home"),
            std::set<std::string>{"kestrel-tree-PMMail.files"});
}

// Runs kestrel-tree ../out/PMMail in `source` with a test shim preloaded,
// given its settings.
ProcessResult RunPreloaded(const fs::path& source, const fs::path& home, const char* shim,
                           const std::vector<std::pair<std::string, std::string>>& settings) {
  testing_support::RunOptions options;
  options.cwd = source;
  options.env["TZ"] = "UTC";
  options.env["HOME"] = home.string();
  options.env["LD_PRELOAD"] = shim;
  options.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  for (const auto& [name, value] : settings) options.env[name] = value;
  return testing_support::RunProcess({KestrelTreePath().string(), "../out/PMMail"}, options);
}

// The entries of `dir` whose names begin with `prefix`: what a run left.
std::vector<std::string> Starting(const fs::path& dir, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) found.push_back(name);
  }
  return found;
}

// A run killed outright (nothing of its clean-up runs) before it puts its
// tree in place leaves the whole temporary tree and its report; killed
// between DEST and DEST.sbd (or the record beside DEST), a DEST without the
// rest. The next run for that DEST removes what a run that is gone left, or
// puts the rest in place, says so, and leaves the tree whole either way.
TEST(TreeTest, WhatARunKilledOutrightLeftIsFinishedOrRemovedByTheNextRun) {
  struct Case {
    int kill_at_rename;
    bool subfolders;
    const char* told;  // by the next run
  };
  const Case cases[] = {
      {1, true, " Removed \""},
      {1, false, " Removed \""},
      {2, true, "\" in place but not"},
      {2, false, "\" in place but not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "rename " << c.kill_at_rename << " subfolders " << c.subfolders);
    testing_support::ScratchDir scratch;
    scratch.Write("pmmail/A.MSG", "Subject: a\r\n\r\nbody\r\n");
    if (c.subfolders) scratch.Write("pmmail/Sub.FLD/B.MSG", "Subject: b\r\n\r\nbody\r\n");
    const fs::path out = scratch.path() / "out";
    const fs::path home = scratch.path() / "home";
    fs::create_directory(out);
    fs::create_directory(home);
    const ProcessResult killed =
        RunPreloaded(scratch.path() / "pmmail", home, KILLED_AT_WRITE_SHIM,
                     {{"KESTREL_TEST_KILL_AT_RENAME", std::to_string(c.kill_at_rename)}});
    ASSERT_EQ(killed.exit_code, 128 + SIGKILL) << killed.out << killed.err;
    EXPECT_EQ(Starting(out, ".PMMail.kestrel-tree-").size(), 1u);
    EXPECT_EQ(Starting(home, ".kestrel-tree-PMMail.files-").size(), 1u);
    EXPECT_EQ(fs::exists(out / "PMMail"), c.kill_at_rename == 2);

    const ProcessResult next = RunKestrelTree(scratch.path() / "pmmail", {"../out/PMMail"}, home);
    EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
    EXPECT_NE(next.out.find(c.told), std::string::npos) << next.out;
    const std::set<std::string> whole =
        c.subfolders ? std::set<std::string>{"PMMail", "PMMail.sbd",
                                             "PMMail.sbd/.kestrel-tree-record", "PMMail.sbd/Sub"}
                     : std::set<std::string>{"PMMail", ".PMMail.kestrel-tree-record"};
    EXPECT_EQ(EntriesBelow(out), whole);
    EXPECT_EQ(EntriesBelow(home), std::set<std::string>{"kestrel-tree-PMMail.files"});
    EXPECT_NE(scratch.Read("home/kestrel-tree-PMMail.files").find("A.MSG"), std::string::npos);
    EXPECT_NE(scratch.Read("out/PMMail").find("Subject: a"), std::string::npos);
  }
}

// What the clean-up leaves alone: the temporary tree of a run still at work
// (its lock held), a link with a temporary tree's or a report's name and what
// it leads to. A temporary tree without a lock (left by an earlier version)
// is removed.
TEST(TreeTest, TheCleanUpTouchesNoRunAtWorkAndFollowsNoLink) {
  testing_support::ScratchDir scratch;
  scratch.Write("pmmail/A.MSG", "Subject: a\r\n\r\nbody\r\n");
  const fs::path out = scratch.path() / "out";
  const fs::path home = scratch.path() / "home";
  scratch.Write("elsewhere/keep", "mine");
  scratch.Write("out/.PMMail.kestrel-tree-11111/PMMail", "at work");
  const fs::path held = scratch.Write("out/.PMMail.kestrel-tree-11111/.kestrel-tree-lock", "");
  scratch.Write("out/.PMMail.kestrel-tree-22222/PMMail", "old");
  fs::create_directory_symlink(scratch.path() / "elsewhere", out / ".PMMail.kestrel-tree-33333");
  fs::create_directory(home);
  fs::create_symlink(scratch.path() / "elsewhere/keep", home / ".kestrel-tree-PMMail.files-44444");
  std::optional<testing_support::HeldWriteLock> lock(held);
  ASSERT_TRUE(lock->held());
  const ProcessResult run = RunKestrelTree(scratch.path() / "pmmail", {"../out/PMMail"}, home);
  lock.reset();
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find(" Removed \"" + (out / ".PMMail.kestrel-tree-22222").string()),
            std::string::npos)
      << run.out;
  const std::vector<std::string> names = Starting(out, "");
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{".PMMail.kestrel-tree-11111", ".PMMail.kestrel-tree-33333",
                                   "PMMail", ".PMMail.kestrel-tree-record"}));
  EXPECT_EQ(EntriesBelow(out / ".PMMail.kestrel-tree-11111"),
            (std::set<std::string>{".kestrel-tree-lock", "PMMail"}));
  EXPECT_TRUE(fs::is_symlink(out / ".PMMail.kestrel-tree-33333"));
  EXPECT_TRUE(fs::is_symlink(home / ".kestrel-tree-PMMail.files-44444"));
  EXPECT_EQ(scratch.Read("elsewhere/keep"), "mine");
  EXPECT_EQ(scratch.Read("out/.PMMail.kestrel-tree-11111/PMMail"), "at work");
}

// A home directory the report cannot be written in, and a working directory
// deleted under the shell, are found before anything is written, and named.
TEST(TreeTest, AnUnusableHomeOrADeletedWorkingDirectoryIsNamedBeforeAnythingIsWritten) {
  testing_support::ScratchDir scratch;
  scratch.Write("pmmail/A.MSG", "Subject: a\r\n\r\nbody\r\n");
  const fs::path out = scratch.path() / "out";
  fs::create_directory(out);
  const ProcessResult no_home =
      RunKestrelTree(scratch.path() / "pmmail", {"../out/PMMail"}, scratch.path() / "A.MSG/x");
  // HOME names no directory: the report goes above the PMMail directory.
  EXPECT_EQ(no_home.exit_code, 0) << no_home.out;
  // An update with something new to write finds it before it writes.
  const std::string before = scratch.Read("out/PMMail");
  scratch.Write("pmmail/B.MSG", "Subject: b\r\n\r\nbody\r\n");
  const ProcessResult update =
      RunKestrelTree(scratch.path() / "pmmail", {"--update", "../out/PMMail"}, "/proc");
  EXPECT_EQ(update.exit_code, 3) << update.out;
  EXPECT_NE(update.out.find(" Could not make the report in \"/proc\": "), std::string::npos)
      << update.out;
  EXPECT_EQ(scratch.Read("out/PMMail"), before);
  fs::remove_all(out / "PMMail");
  fs::remove(out / ".PMMail.kestrel-tree-record");
  const ProcessResult proc_home =
      RunKestrelTree(scratch.path() / "pmmail", {"../out/PMMail"}, "/proc");
  EXPECT_EQ(proc_home.exit_code, 3) << proc_home.out;
  EXPECT_NE(proc_home.out.find(" Could not make the report in \"/proc\": "), std::string::npos)
      << proc_home.out;
  EXPECT_TRUE(fs::is_empty(out));

  fs::create_directory(scratch.path() / "gone");
  testing_support::RunOptions options;
  options.cwd = scratch.path() / "gone";
  options.env["TREE"] = KestrelTreePath().string();
  options.env["HOME"] = (scratch.path() / "home").string();
  const ProcessResult gone = testing_support::RunProcess(
      {"sh", "-c", "rmdir ../gone && exec \"$TREE\" " + (out / "PMMail").string()}, options);
  EXPECT_EQ(gone.exit_code, 2) << gone.out;
  EXPECT_NE(gone.out.find(" The current directory, the PMMail directory to convert, is no longer"),
            std::string::npos)
      << gone.out;
  EXPECT_EQ(gone.out.find("inside the PMMail directory"), std::string::npos) << gone.out;
  EXPECT_TRUE(fs::is_empty(out));
}

// A folder swapped for a link to another directory while the run goes on
// (here: as its mailbox is opened, after the plan) is not entered: its
// messages are named as skipped, none of the other directory's is taken,
// and the run ends with 1. A message file that is a link is not followed
// either.
TEST(TreeTest, NoLinkSwappedInIsFollowed) {
  testing_support::ScratchDir scratch;
  scratch.Write("pmmail/A.MSG", "Subject: a\r\n\r\nbody\r\n");
  scratch.Write("pmmail/Sub.FLD/B.MSG", "Subject: b\r\n\r\nbody\r\n");
  scratch.Write("foreign/B.MSG", "Subject: foreign\r\n\r\nnot mine\r\n");
  fs::create_symlink(scratch.path() / "foreign/B.MSG", scratch.path() / "pmmail/L.MSG");
  const fs::path out = scratch.path() / "out";
  const fs::path home = scratch.path() / "home";
  fs::create_directory(out);
  fs::create_directory(home);
  const ProcessResult run =
      RunPreloaded(scratch.path() / "pmmail", home, CHANGED_TREE_SHIM,
                   {{"KESTREL_TEST_CHANGE_WHEN", "/PMMail.sbd/Sub"},
                    {"KESTREL_TEST_SWAP_DIR", (scratch.path() / "pmmail/Sub.FLD").string()},
                    {"KESTREL_TEST_SWAP_TO", (scratch.path() / "foreign").string()}});
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  ASSERT_TRUE(fs::is_symlink(scratch.path() / "pmmail/Sub.FLD"));  // the swap was made
  EXPECT_NE(
      run.out.find(" Skipped PMMail file  Sub.FLD/B.MSG: \"Sub.FLD\" is a link, not followed"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(" Skipped PMMail file  ./L.MSG: \"L.MSG\" is a link, not followed"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(scratch.Read("out/PMMail.sbd/Sub"), "");
  EXPECT_NE(scratch.Read("out/PMMail").find("Subject: a"), std::string::npos);
  EXPECT_EQ(scratch.Read("out/PMMail").find("foreign"), std::string::npos);
}

// A message file that comes while the run goes on (here: as its folder's
// mailbox is opened, after the plan) is left to the next update: the
// progress never counts past its total, and the update takes it.
TEST(TreeTest, AMessageThatComesDuringTheRunIsLeftToTheNextUpdate) {
  testing_support::ScratchDir scratch;
  scratch.Write("pmmail/A.MSG", "Subject: a\r\n\r\nbody\r\n");
  scratch.Write("pmmail/Sub.FLD/B.MSG", "Subject: b\r\n\r\nbody\r\n");
  const fs::path home = scratch.path() / "home";
  fs::create_directory(scratch.path() / "out");
  fs::create_directory(home);
  const ProcessResult run =
      RunPreloaded(scratch.path() / "pmmail", home, CHANGED_TREE_SHIM,
                   {{"KESTREL_TEST_CHANGE_WHEN", "/PMMail.sbd/Sub"},
                    {"KESTREL_TEST_ADD_FILE", (scratch.path() / "pmmail/Sub.FLD/C.MSG").string()}});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  ASSERT_TRUE(fs::exists(scratch.path() / "pmmail/Sub.FLD/C.MSG"));  // it came
  const std::regex counted(" ([0-9]+) of ([0-9]+) messages;");
  int shown = 0;
  for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), counted);
       it != std::sregex_iterator(); ++it, ++shown) {
    EXPECT_LE(std::stoi((*it)[1]), std::stoi((*it)[2])) << it->str();
    EXPECT_EQ((*it)[2], "2") << it->str();
  }
  EXPECT_GT(shown, 0) << run.out;
  EXPECT_NE(run.out.find(" Converted 2 folders with 2 messages"), std::string::npos) << run.out;
  EXPECT_EQ(scratch.Read("out/PMMail.sbd/Sub").find("came during the run"), std::string::npos);

  const ProcessResult update =
      RunKestrelTree(scratch.path() / "pmmail", {"--update", "../out/PMMail"}, home);
  EXPECT_EQ(update.exit_code, 0) << update.out << update.err;
  EXPECT_NE(update.out.find(" Added 1 new messages"), std::string::npos) << update.out;
  EXPECT_NE(scratch.Read("out/PMMail.sbd/Sub").find("came during the run"), std::string::npos);
}

// The naming rules on siblings beyond the fixture's: names equal but for the
// letter case, a name taken by a sibling's "-2", names Thunderbird misreads.
TEST(TreeTest, SiblingNamesAreMadeDistinctAndReadable) {
  testing_support::ScratchDir scratch;
  const char* dirs[] = {"A",         "A-2",         "A.FLD", "INBOX", "Inbox.fld",
                        "Notes.MSF", "Old.dat.ACT", ".FLD",  "x.SBD"};
  for (const char* dir : dirs) {
    scratch.Write(std::string("pmmail/") + dir + "/M.MSG", "Subject: m\r\n\r\nbody\r\n");
  }
  fs::create_directory(scratch.path() / "out");
  fs::create_directory(scratch.path() / "home");
  const ProcessResult run =
      RunKestrelTree(scratch.path() / "pmmail", {"../out/P"}, scratch.path() / "home");
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(
      EntriesBelow(scratch.path() / "out"),
      (std::set<std::string>{"P", "P.sbd", "P.sbd/.kestrel-tree-record", "P.sbd/A", "P.sbd/A-2",
                             "P.sbd/A-3", "P.sbd/INBOX", "P.sbd/Inbox-2", "P.sbd/Notes.MSF_",
                             "P.sbd/Old.dat_", "P.sbd/_.FLD", "P.sbd/x.SBD_"}));
  for (const char* told :
       {"\"A.FLD\" becomes folder \"A-3\"", "\"Inbox.fld\" becomes folder \"Inbox-2\"",
        "\".FLD\" becomes folder \"_.FLD\""}) {
    EXPECT_NE(run.out.find(told), std::string::npos) << told << "\n" << run.out;
  }
  EXPECT_EQ(run.out.find("\"A-2\" becomes"), std::string::npos) << run.out;
}

// No shell ever sees DEST: quotes, "$", "&", "`" and blanks are part of the
// name (";" and '"' Thunderbird would not keep: such a DEST is refused).
TEST(TreeTest, ANameWithQuotesDollarsAndBackquotesIsTakenAsItIs) {
  testing_support::ScratchDir scratch;
  scratch.Write("pmmail/A.MSG", "Subject: a\r\n\r\nbody\r\n");
  scratch.Write("pmmail/Sub.FLD/B.MSG", "Subject: b\r\n\r\nbody\r\n");
  fs::create_directory(scratch.path() / "out");
  fs::create_directory(scratch.path() / "home");
  const ProcessResult run = RunKestrelTree(
      scratch.path() / "pmmail", {"../out/it's", "$HOME", "&", "`true`"}, scratch.path() / "home");
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const std::string name = "it's $HOME & `true`";
  EXPECT_EQ(EntriesBelow(scratch.path() / "out"),
            (std::set<std::string>{name, name + ".sbd", name + ".sbd/.kestrel-tree-record",
                                   name + ".sbd/Sub"}));
  EXPECT_TRUE(fs::exists(scratch.path() / "home" / ("kestrel-tree-" + name + ".files")));
}

// The lines both programs hold, marked in each, are the same lines.
TEST(TreeTest, TheMarkedSharedLinesAreEqualInBothPrograms) {
  auto shared = [](const std::string& program) {
    std::istringstream source(
        testing_support::ReadFile(testing_support::SourceDir() / "program" / program));
    std::vector<std::string> blocks;
    bool inside = false;
    for (std::string line; std::getline(source, line);) {
      line.erase(0, line.find_first_not_of(' '));
      if (line.starts_with("/* Shared with the other converter")) {
        inside = true;
        blocks.emplace_back();
      } else if (line == "/* End of shared lines. */") {
        inside = false;
      } else if (inside) {
        blocks.back() += line + "\n";
      }
    }
    return blocks;
  };
  const std::vector<std::string> kestrel = shared("kestrel.rexx");
  EXPECT_EQ(kestrel.size(), 4u);
  EXPECT_EQ(shared("kestrel-tree.rexx"), kestrel);
}

}  // namespace
}  // namespace kestrel_tree_test
