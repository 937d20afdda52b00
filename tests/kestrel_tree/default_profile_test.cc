// kestrel-tree without DEST: the folder PMMail in the Local Folders of the
// default Thunderbird profile, found as Thunderbird finds it (this
// installation's default in profiles.ini before a profile marked
// Default=1, the Local Folders directory its prefs.js names), the choice
// told on the screen; no profile, or one without Local Folders, is refused
// with nothing written and the way to make one.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/kestrel_tree/tree_run.h"
#include "tests/support/run_process.h"

namespace kestrel_tree_test {
namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;

// The files a Thunderbird of today leaves in ~/.thunderbird after its first
// start: a profile "default" marked Default=1 that it does not use, and the
// installation's own "default-default", which gets the Local Folders account
// (here with a Local Folders directory of its own name, given relative to the
// profile, as Thunderbird writes it).
void MakeThunderbirdHome(const testing_support::ScratchDir& scratch, bool local_folders) {
  scratch.Write("home/.thunderbird/profiles.ini",
                "[Profile1]\nName=default\nIsRelative=1\nPath=keksrkta.default\nDefault=1\n\n"
                "[InstallFDC34C9F024745EB]\nDefault=5j0qz2kd.default-default\nLocked=1\n\n"
                "[Profile0]\nName=default-default\nIsRelative=1\n"
                "Path=5j0qz2kd.default-default\n\n[General]\nStartWithLastProfile=1\nVersion=2\n");
  scratch.Write("home/.thunderbird/installs.ini",
                "[FDC34C9F024745EB]\nDefault=5j0qz2kd.default-default\nLocked=1\n");
  fs::create_directories(scratch.path() / "home/.thunderbird/keksrkta.default/Mail/Local Folders");
  std::string prefs =
      "// Mozilla User Preferences\n\nuser_pref(\"mail.shell.checkDefaultClient\", false);\n";
  if (local_folders) {
    prefs +=
        "user_pref(\"mail.accountmanager.localfoldersserver\", \"server2\");\n"
        "user_pref(\"mail.server.server2.directory\", \"/nowhere/Local Folders\");\n"
        "user_pref(\"mail.server.server2.directory-rel\", \"[ProfD]Mail/My \\\"Local\\\" "
        "Folders\");\n"
        "user_pref(\"mail.server.server2.type\", \"none\");\n";
    fs::create_directories(scratch.path() /
                           "home/.thunderbird/5j0qz2kd.default-default/Mail/My \"Local\" Folders");
  }
  scratch.Write("home/.thunderbird/5j0qz2kd.default-default/prefs.js", prefs);
}

TEST(DefaultProfileTest, WithoutDestTheFolderGoesIntoTheDefaultProfilesLocalFolders) {
  testing_support::ScratchDir scratch;
  scratch.Write("pmmail/A.MSG", "Subject: a\r\n\r\nbody\r\n");
  scratch.Write("pmmail/Inbox.FLD/B.MSG", "Subject: b\r\n\r\nbody\r\n");
  MakeThunderbirdHome(scratch, true);
  const fs::path profile = scratch.path() / "home/.thunderbird/5j0qz2kd.default-default";
  const fs::path local = profile / "Mail/My \"Local\" Folders";
  const ProcessResult run = RunKestrelTree(scratch.path() / "pmmail", {}, scratch.path() / "home");
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find(" Thunderbird profile \"default-default\" (\"" + profile.string() +
                         "\"): its Local Folders are"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(" \"" + local.string() + "\"; the folder is \"PMMail\" there."),
            std::string::npos)
      << run.out;
  EXPECT_NE(testing_support::ReadFile(local / "PMMail.sbd/Inbox").find("body"), std::string::npos);
  EXPECT_EQ(run.out.find("To read them in Thunderbird"), std::string::npos) << run.out;
  EXPECT_TRUE(
      fs::is_empty(scratch.path() / "home/.thunderbird/keksrkta.default/Mail/Local Folders"));

  // --update alone finds it again.
  scratch.Write("pmmail/Inbox.FLD/C.MSG", "Subject: c\r\n\r\nbody\r\n");
  const ProcessResult update =
      RunKestrelTree(scratch.path() / "pmmail", {"--update"}, scratch.path() / "home");
  ASSERT_EQ(update.exit_code, 0) << update.out << update.err;
  EXPECT_NE(update.out.find(" Added 1 new messages to 1 folders"), std::string::npos) << update.out;
  // Run again without --update: refused, with the way to add the new mail.
  const ProcessResult again =
      RunKestrelTree(scratch.path() / "pmmail", {}, scratch.path() / "home");
  EXPECT_EQ(again.exit_code, 3) << again.out;
  EXPECT_NE(again.out.find(" To add only the mail that arrived since: kestrel-tree --update\x1b"),
            std::string::npos)
      << again.out;
}

// A profile directory home/.thunderbird/NAME whose prefs.js names its Local
// Folders directory by `prefs` ("{local}" standing for its path), made.
void MakeProfile(const testing_support::ScratchDir& scratch, const std::string& name,
                 const std::string& prefs) {
  const fs::path profile = scratch.path() / "home/.thunderbird" / name;
  const fs::path local = profile / "Mail/Local Folders";
  fs::create_directories(local);
  std::string text =
      "user_pref(\"mail.accountmanager.localfoldersserver\", \"server1\");\n" + prefs;
  for (size_t at = text.find("{local}"); at != std::string::npos; at = text.find("{local}")) {
    text.replace(at, 7, local.string());
  }
  scratch.Write(profile / "prefs.js", text);
}

// Which profile gets the folder, by what Thunderbird's files say: the
// installation's default first, else the one marked Default=1, else the
// only one; its Local Folders where prefs.js puts them.
TEST(DefaultProfileTest, TheFolderGoesIntoTheProfileThunderbirdStarts) {
  const std::string both_prefs =
      "user_pref(\"mail.server.server1.directory\", \"{local}\");\n"
      "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/Local Folders\");\n";
  struct Case {
    const char* what;
    std::string profiles_ini;
    std::string installs_ini;  // none when empty
    std::string prefs;         // of the profile b.chosen
  };
  const Case cases[] = {
      {"the default of installs.ini",
       "[Profile0]\nName=a\nIsRelative=1\nPath=a.other\nDefault=1\n\n"
       "[Profile1]\nName=b\nIsRelative=1\nPath=b.chosen\n",
       "[FDC34C9F024745EB]\nDefault=b.chosen\nLocked=1\n", both_prefs},
      {"the one marked Default=1",
       "[Profile0]\nName=a\nIsRelative=1\nPath=a.other\n\n"
       "[Profile1]\nName=b\nIsRelative=1\nPath=b.chosen\nDefault=1\n",
       "", both_prefs},
      {"the only one", "[Profile0]\nName=b\nIsRelative=1\nPath=b.chosen\n", "", both_prefs},
      {"a path that is not relative, Local Folders named only absolutely",
       "[Profile0]\nName=a\nIsRelative=1\nPath=a.other\n\n"
       "[Profile1]\nName=b\nIsRelative=0\nPath={home}/.thunderbird/b.chosen\nDefault=1\n",
       "", "user_pref(\"mail.server.server1.directory\", \"{local}\");\n"},
      {"Local Folders named by no directory of the server",
       "[Profile0]\nName=b\nIsRelative=1\nPath=b.chosen\nDefault=1\n", "",
       "user_pref(\"mail.server.server1.type\", \"none\");\n"},
  };
  for (const Case& c : cases) {
    testing_support::ScratchDir scratch;
    scratch.Write("pmmail/A.MSG", "Subject: a\r\n\r\nbody\r\n");
    const fs::path home = scratch.path() / "home";
    std::string profiles_ini = c.profiles_ini;
    if (const size_t at = profiles_ini.find("{home}"); at != std::string::npos) {
      profiles_ini.replace(at, 6, home.string());
    }
    scratch.Write("home/.thunderbird/profiles.ini", profiles_ini);
    if (!c.installs_ini.empty()) scratch.Write("home/.thunderbird/installs.ini", c.installs_ini);
    MakeProfile(scratch, "a.other", both_prefs);
    MakeProfile(scratch, "b.chosen", c.prefs);
    const ProcessResult run = RunKestrelTree(scratch.path() / "pmmail", {}, home);
    ASSERT_EQ(run.exit_code, 0) << c.what << "\n" << run.out << run.err;
    EXPECT_TRUE(fs::is_regular_file(home / ".thunderbird/b.chosen/Mail/Local Folders/PMMail"))
        << c.what << "\n"
        << run.out;
    EXPECT_TRUE(fs::is_empty(home / ".thunderbird/a.other/Mail/Local Folders")) << c.what;
    EXPECT_NE(run.out.find(" Thunderbird profile \"b\" (\"" +
                           (home / ".thunderbird/b.chosen").string() + "\")"),
              std::string::npos)
        << c.what << "\n"
        << run.out;
  }
}

TEST(DefaultProfileTest, NoProfileOrNoLocalFoldersIsRefusedWithTheWayToMakeThem) {
  struct Case {
    const char* what;
    std::function<void(const testing_support::ScratchDir&)> setup;
    std::string says;
    bool how_to_make = true;  // the way to make a profile with Local Folders follows
  };
  const Case cases[] = {
      {"no ~/.thunderbird", [](const testing_support::ScratchDir&) {},
       " There is no Thunderbird profile: \""},
      {"a fresh profile",
       [](const testing_support::ScratchDir& s) { MakeThunderbirdHome(s, false); },
       "/5j0qz2kd.default-default\" has no Local Folders yet."},
      {"two profiles, neither the default",
       [](const testing_support::ScratchDir& s) {
         s.Write("home/.thunderbird/profiles.ini",
                 "[Profile0]\nName=a\nIsRelative=1\nPath=a\n\n"
                 "[Profile1]\nName=b\nIsRelative=1\nPath=b\n");
         MakeProfile(s, "a", "");
         MakeProfile(s, "b", "");
       },
       " Thunderbird has 2 profiles and names none as the default: give DEST.", false},
      {"two installations, each with its default",
       [](const testing_support::ScratchDir& s) {
         s.Write("home/.thunderbird/profiles.ini",
                 "[Profile0]\nName=a\nIsRelative=1\nPath=a\n\n"
                 "[Profile1]\nName=b\nIsRelative=1\nPath=b\n\n"
                 "[Install1E647E47A9F7F988]\nDefault=a\nLocked=1\n\n"
                 "[Install74EE9509F54CDFF]\nDefault=b\nLocked=1\n");
         MakeProfile(s, "a", "");
         MakeProfile(s, "b", "");
       },
       " Thunderbird was installed 2 times here, each with a default profile:", false},
  };
  for (const Case& c : cases) {
    testing_support::ScratchDir scratch;
    scratch.Write("pmmail/A.MSG", "Subject: a\r\n\r\nbody\r\n");
    fs::create_directories(scratch.path() / "home");
    c.setup(scratch);
    const std::string before = Listing(scratch.path());
    for (const char* update : {"", "--update"}) {
      const ProcessResult run =
          RunKestrelTree(scratch.path() / "pmmail",
                         update[0] ? std::vector<std::string>{update} : std::vector<std::string>{},
                         scratch.path() / "home");
      EXPECT_EQ(run.exit_code, 3) << c.what << "\n" << run.out << run.err;
      EXPECT_NE(run.out.find(c.says), std::string::npos) << c.what << "\n" << run.out;
      EXPECT_EQ(run.out.find(" Start Thunderbird once to make one: Local Folders comes with the "
                             "first account") != std::string::npos,
                c.how_to_make)
          << c.what << "\n"
          << run.out;
      EXPECT_EQ(Listing(scratch.path()), before) << c.what;
    }
  }
}

}  // namespace
}  // namespace kestrel_tree_test
