// plover on a pseudo-terminal: what the user sees of the listing and of the
// help paging, and that the key waits leave the terminal as they found it.
#include <signal.h>

#include <chrono>

#include "tests/launcher/launcher_fixture.h"
#include "tests/support/pty_session.h"

namespace launcher_tests {
namespace {

using namespace std::chrono_literals;
using testing_support::PtyOptions;
using testing_support::PtySession;

constexpr char kPrompt[] = "Press any key for more...";

std::string Lines(int count, const std::string& end = "\n") {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "help " + std::to_string(i) + end;
  return text;
}

class LauncherPtyTest : public LauncherTest {
 protected:
  std::filesystem::path HelpLibrary(const std::string& help) {
    Write("p.rexx", "say 'p'\n");
    Write("help.txt", help);
    return Pack("lib", {"--library", "--help-text", "help.txt", "p=p.rexx"});
  }

  // How many prompts reached the terminal (the screen scrolls the first of
  // several away).
  static int Prompts(const PtySession& session) {
    int prompts = 0;
    const std::string& raw = session.RawOutput();
    for (size_t at = raw.find(kPrompt); at != std::string::npos; at = raw.find(kPrompt, at + 1)) {
      ++prompts;
    }
    return prompts;
  }
};

TEST_F(LauncherPtyTest, ListingShowsEachNameAfterATabOnItsOwnRow) {
  // ploverc refuses an empty name, which a hand-made directory may still hold.
  Write("p", Image("say 'p'\n"));
  Write("dir", Directory({"alpha", "", "Beta"}));
  const auto lib = Pack("lib", {"--resource", "1=p", "2=p", "3=p", "999=dir"});
  PtySession session({lib.string()});
  EXPECT_EQ(session.WaitExit(), 12);
  EXPECT_EQ(session.RowText(0), "Compiled PLOVER Lib.");
  EXPECT_EQ(session.RowText(1), "Available Programs:");
  EXPECT_EQ(session.RowText(2), "        alpha");
  EXPECT_EQ(session.RowText(3), "");
  EXPECT_EQ(session.RowText(4), "        Beta");
  EXPECT_EQ(session.RowText(5), "");
  // The names are written after the tab moved the cursor, not padded.
  EXPECT_NE(session.RawOutput().find("\talpha\r\n"), std::string::npos);
}

TEST_F(LauncherPtyTest, RedirectedListingPutsNamesInTheFileAndTabsOnTheScreen) {
  Write("p.rexx", "say 'p'\n");
  const auto lib = Pack("lib", {"--library", "alpha=p.rexx", "beta=p.rexx"});
  PtyOptions options;
  options.stdout_to_file = true;
  options.stdout_path = dir() / "listing.txt";
  PtySession session({lib.string()}, options);
  EXPECT_EQ(session.WaitExit(), 12);
  EXPECT_EQ(Read("listing.txt"), "Compiled PLOVER Lib.\nAvailable Programs:\nalpha\nbeta\n");
  EXPECT_EQ(session.RawOutput(), "\t\t");
}

TEST_F(LauncherPtyTest, HelpTextOfTwentyOneLinesHasNoPrompt) {
  PtySession session({HelpLibrary(Lines(21)).string()});
  EXPECT_EQ(session.WaitExit(), 12);
  EXPECT_EQ(Prompts(session), 0);
  EXPECT_TRUE(session.WaitForText("help 21", 1s));
}

TEST_F(LauncherPtyTest, HelpTextWaitsForAKeyAtEachPrompt) {
  struct Case {
    const char* what;
    std::string help;
    int prompts;
  };
  const Case cases[] = {
      {"22 line feeds", Lines(22), 1},
      {"45 line feeds", Lines(45), 2},
      {"22 CRLF lines", Lines(22, "\r\n"), 1},
  };
  for (const Case& c : cases) {
    PtySession session({HelpLibrary(c.help).string()});
    for (int prompt = 1; prompt <= c.prompts; ++prompt) {
      ASSERT_TRUE(session.WaitForText(kPrompt)) << c.what;
      // Still waiting: the help text goes no further until a key comes.
      EXPECT_EQ(session.WaitExit(300ms), -1) << c.what << " prompt " << prompt;
      EXPECT_FALSE(session.WaitForText("help " + std::to_string(22 * prompt + 1), 100ms)) << c.what;
      session.Type("x");
      if (prompt < c.prompts) {
        ASSERT_TRUE(session.WaitForText("help " + std::to_string(22 * prompt + 1))) << c.what;
      }
    }
    EXPECT_EQ(session.WaitExit(), 12) << c.what;
    EXPECT_EQ(Prompts(session), c.prompts) << c.what;
  }
}

TEST_F(LauncherPtyTest, AnExtendedKeyLetsTheNextPromptPass) {
  const std::string keys[] = {"\x1b[A", "\x1bOP", "\x1b[6~", "\x1b[1;5C"};
  for (const std::string& key : keys) {
    PtySession session({HelpLibrary(Lines(44)).string()});
    ASSERT_TRUE(session.WaitForText(kPrompt));
    session.Type(key);
    // The second prompt takes the key's scan code and does not wait.
    EXPECT_EQ(session.WaitExit(), 12) << key.substr(1);
    EXPECT_EQ(Prompts(session), 2) << key.substr(1);
  }
}

TEST_F(LauncherPtyTest, AnEscapeKeyIsOneKeystroke) {
  PtySession session({HelpLibrary(Lines(44)).string()});
  ASSERT_TRUE(session.WaitForText(kPrompt));
  session.Type("\x1b");
  ASSERT_TRUE(session.WaitForText("help 44"));
  EXPECT_EQ(session.WaitExit(300ms), -1);  // waits at the second prompt
  session.Type("\r");
  EXPECT_EQ(session.WaitExit(), 12);
}

TEST_F(LauncherPtyTest, SignalsAtAPromptLeaveTheTerminalModeAsItWas) {
  const auto lib = HelpLibrary(Lines(22));
  // The shell outlives plover (its trap catches the signals) and compares
  // the terminal's mode before and after.
  const std::string script =
      "trap 'echo trapped' INT TERM HUP\n"
      "before=$(stty -g)\n"
      "\"$0\"\n"
      "status=$?\n"
      "if [ \"$(stty -g)\" = \"$before\" ]; then echo \"mode kept $status\"; "
      "else echo \"mode changed $status\"; fi\n";
  struct Case {
    const char* what;
    int signal;  // 0: type Ctrl+C
    int status;
  };
  const Case cases[] = {{"Ctrl+C", 0, 130}, {"SIGTERM", SIGTERM, 143}, {"SIGHUP", SIGHUP, 129}};
  for (const Case& c : cases) {
    PtySession session({"/bin/sh", "-c", script, lib.string()});
    ASSERT_TRUE(session.WaitForText(kPrompt)) << c.what;
    if (c.signal == 0) {
      session.Type("\x03");
    } else {
      session.Signal(c.signal);
    }
    EXPECT_TRUE(session.WaitForText("mode kept " + std::to_string(c.status)))
        << c.what << "\n"
        << session.RawOutput();
    EXPECT_EQ(session.WaitExit(), 0) << c.what;
    // In raw mode the terminal does not echo the interrupt character.
    EXPECT_EQ(session.RawOutput().find("^C"), std::string::npos) << c.what;
  }
}

TEST_F(LauncherPtyTest, CtrlZAtAPromptGivesTheShellItsModeAndFgWaitsForOneKeyAgain) {
  // With job control on, plover runs in a process group of its own, so
  // Ctrl+Z stops it and the shell goes on with the next line.
  const std::string script =
      "set -m\n"
      "before=$(stty -g)\n"
      "\"$0\"\n"
      "status=$?\n"
      "if [ \"$(stty -g)\" = \"$before\" ]; then echo \"mode kept $status\"; "
      "else echo \"mode changed $status\"; fi\n"
      "fg >/dev/null\n"
      "echo \"ended $?\"\n";
  PtySession session({"/bin/sh", "-c", script, HelpLibrary(Lines(22)).string()});
  ASSERT_TRUE(session.WaitForText(kPrompt));
  session.Type("\x1a");
  ASSERT_TRUE(session.WaitForText("mode kept " + std::to_string(128 + SIGTSTP)))
      << session.RawOutput();
  // One key, no Enter: the wait is raw again after fg.
  session.Type("x");
  EXPECT_TRUE(session.WaitForText("ended 12")) << session.RawOutput();
  EXPECT_EQ(session.WaitExit(), 0);
}

TEST_F(LauncherPtyTest, CtrlCInARunningProgramRaisesHalt) {
  const auto exe = PackProgram("halt",
                               "signal on halt\nsay 'ready'\ndo forever\n  nop\nend\n"
                               "halt: say 'halted' condition('C')\nexit 4\n");
  PtySession session({exe.string()});
  ASSERT_TRUE(session.WaitForText("ready"));
  session.Type("\x03");
  EXPECT_TRUE(session.WaitForText("halted HALT"));
  EXPECT_EQ(session.WaitExit(), 4);
}

}  // namespace
}  // namespace launcher_tests
