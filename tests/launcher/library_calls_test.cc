// The programs of a library calling one another (`call name`, `name()`), as
// external routines run under the interpreter's own command: in the
// launcher's process, with one standard input, one data queue, the same
// environment and current directory, HALT in whichever program runs, and the
// caller unharmed after any number of calls.
#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "container/container.h"
#include "tests/launcher/launcher_fixture.h"

namespace launcher_tests {
namespace {

using Args = std::vector<std::string>;

class LibraryCallsTest : public LauncherTest {
 protected:
  // A library of `programs` ({name, source}) whose first program is `main`.
  std::filesystem::path Library(const std::vector<std::pair<std::string, std::string>>& programs,
                                const std::string& out = "lib") {
    Args args = {"--library"};
    for (const auto& [name, source] : programs) {
      Write(name + ".rexx", source);
      std::string arg = name;
      arg.append("=").append(name).append(".rexx");
      args.push_back(arg);
    }
    return Pack(out, args);
  }
  std::string Canonical(const std::filesystem::path& exe) {
    return std::filesystem::canonical(exe).string();
  }
};

TEST_F(LibraryCallsTest, ArgumentsResultsAndHowTheCallWasMade) {
  const auto lib = Library({
      {"main",
       "say 'f:' Sub(1, 'two')\n"
       "call sub 3\n"
       "say 'call:' result\n"
       "say 'omitted:' sub(, 'b')\n"
       "say 'fact:' fact(10)\n"
       "call sub 'none'\n"
       "say 'no result:' symbol('RESULT')\n"
       "do 300; call sub; end\n"
       "parse source . how file\n"
       "say 'caller:' how file\n"
       "x = 'a' + 1\n"},
      {"SUB",
       "parse source . how .\n"
       "if arg(1) = 'none' then return\n"
       "return 'sub' arg() arg(1) arg(2) arg(1, 'e') how\n"},
      {"fact", "parse arg n\nif n <= 1 then return 1\nreturn n * fact(n - 1)\n"},
  });
  const ProcessResult run = Run(lib, {"main"});
  EXPECT_EQ(run.out,
            "f: sub 2 1 two 1 FUNCTION\n"
            "call: sub 1 3  1 SUBROUTINE\n"
            "omitted: sub 2  b 0 FUNCTION\n"
            "fact: 3628800\n"
            "no result: LIT\n"
            "caller: SUBROUTINE " +
                Canonical(lib) + "\n");
  // After 300 calls the caller's own error still names the caller.
  EXPECT_NE(run.err.find("Error 41 running \"" + Canonical(lib) +
                         "\" (program main), line 11: Bad arithmetic conversion"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.exit_code, 215);
}

TEST_F(LibraryCallsTest, OneStandardInputOneQueueOneEnvironment) {
  const auto lib = Library({
      {"main",
       "parse pull a; say 'main read' a\n"
       "call sub 'read'\n"
       "parse pull a; say 'main read' a\n"
       "queue 'from main'\n"
       "call sub 'queue'\n"
       "say 'queued' queued()\n"
       "do queued(); parse pull a; say 'main pulled' a; end\n"
       "call sub 'env'\n"
       "say 'env' value('PLV_CALLED',, 'ENVIRONMENT') directory()\n"
       "'echo $PLV_CALLED >seen.txt'\n"
       "say 'the command saw' linein('seen.txt')\n"},
      {"sub",
       "select\n"
       "  when arg(1) = 'read' then do; parse pull a; say 'sub read' a; end\n"
       "  when arg(1) = 'queue' then do\n"
       "    parse pull a; say 'sub pulled' a\n"
       "    queue 'queued by sub'; push 'pushed by sub'\n"
       "    'echo through rxqueue | rxqueue'\n"
       "  end\n"
       "  when arg(1) = 'env' then do\n"
       "    call value 'PLV_CALLED', 'yes', 'ENVIRONMENT'\n"
       "    call directory 'sub'\n"
       "  end\n"
       "end\n"},
  });
  std::filesystem::create_directory(dir() / "sub");
  RunOptions options;
  options.stdin_data = "one\ntwo\nthree\nfour\n";
  const ProcessResult run = Run(lib, {"main"}, options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "main read one\n"
            "sub read two\n"
            "main read three\n"
            "sub pulled from main\n"
            "queued 3\n"
            "main pulled pushed by sub\n"
            "main pulled queued by sub\n"
            "main pulled through rxqueue\n"
            "env yes " +
                (dir() / "sub").string() +
                "\n"
                "the command saw yes\n");
  EXPECT_EQ(Read("sub/seen.txt"), "yes\n");
}

TEST_F(LibraryCallsTest, PackagesAndLibraryNamesAreCallableFromACallee) {
  const auto lib = Library({
      {"main", "say sub()\nsay sub()\n"},
      {"sub",
       "say PlvFileType('.') DATECONV('20040105', 'S', 'U') (word(SysUtilVersion(), 1) > 0)\n"
       "say leaf()\n"
       "signal on syntax\n"
       "call nosuchroutine\n"
       "syntax: return 'unknown routine:' rc\n"},
      {"leaf", "return 'leaf called'\n"},
  });
  const ProcessResult run = Run(lib, {"main"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Twice: the second call runs on an instance kept ready by the first.
  const std::string once = "DIRECTORY 01/05/04 1\nleaf called\nunknown routine: 43\n";
  EXPECT_EQ(run.out, once + once);
}

TEST_F(LibraryCallsTest, AnUntrappedErrorInTheCalleeEndsTheRunNamingIt) {
  const auto lib = Library({
      {"main", "say 'before'\nx = sub()\nsay 'never'\n"},
      {"SUB", "say 'in sub'\nx = 'a' + 1\n"},
  });
  const ProcessResult run = Run(lib, {"main"});
  EXPECT_EQ(run.exit_code, 215);
  EXPECT_EQ(run.out, "before\nin sub\n");
  EXPECT_NE(run.err.find("Error 41 running \"" + Canonical(lib) +
                         "\" (program SUB), line 2: Bad arithmetic conversion"),
            std::string::npos)
      << run.err;
  // A single program finds no library programs: an unknown routine stays error 43.
  const auto single = PackProgram("single", "say sub()\n");
  EXPECT_EQ(Run(single).exit_code, 213);
}

// The signal is sent once the callee runs (it has made a file), to the
// launcher's process as a user's kill or Ctrl+C would.
TEST_F(LibraryCallsTest, HaltFromASignalReachesTheProgramThatRuns) {
  const auto lib = Library({
      {"main", "parse arg how\nsay 'caller got' spin(how)\nsay 'caller goes on'\n"},
      {"spin",
       "parse arg how\n"
       "if how \\= 'untrapped' then signal on halt\n"
       "call lineout 'running', 'yes'; call lineout 'running'\n"
       "do forever; nop; end\n"
       "halt: return 'halted in spin'\n"},
  });
  struct Case {
    const char* signal;
    const char* how;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {"TERM", "trapped", 0, "caller got halted in spin\ncaller goes on\n"},
      {"INT", "trapped", 0, "caller got halted in spin\ncaller goes on\n"},
      {"TERM", "untrapped", 252, ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir() / "running");
    const std::string script =
        "\"$0\" main \"$2\" & p=$!; while [ ! -e running ]; do sleep 0.01; done; "
        "kill -\"$1\" $p; wait $p";
    const ProcessResult run = Run("/bin/sh", {"-c", script, lib.string(), c.signal, c.how});
    EXPECT_EQ(run.exit_code, c.status) << c.signal << " " << c.how << run.err;
    EXPECT_EQ(run.out, c.out) << c.signal << " " << c.how;
    if (c.status != 0) {
      // The file appears before its close on line 3 ends, so the halt may
      // come there or in the loop of line 4.
      const bool named =
          run.err.find("(program spin), line 3: Program interrupted") != std::string::npos ||
          run.err.find("(program spin), line 4: Program interrupted") != std::string::npos;
      EXPECT_TRUE(named) << run.err;
    }
  }
}

TEST_F(LibraryCallsTest, ABackgroundCommandOfTheCalleeDoesNotHoldTheCaller) {
  const auto lib = Library({
      {"main", "call sub\nsay 'done'\n"},
      {"sub", "'sleep 60 >/dev/null 2>&1 & echo $! >bg.pid'\n"},
  });
  RunOptions options;
  options.timeout = std::chrono::seconds(20);
  const ProcessResult run = Run(lib, {"main"}, options);
  std::ifstream pid_file(dir() / "bg.pid");
  int pid = 0;
  if (pid_file >> pid && pid > 0) kill(pid, SIGKILL);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "done\n");
}

// Standard output and error going to one pipe keep the order they were
// written in, the callee's and a command's among the caller's.
TEST_F(LibraryCallsTest, OutputAndErrorOfACalleeComeInTheOrderWritten) {
  const auto lib = Library({
      {"main",
       "say 'main out'\ncall lineout 'stderr', 'main err'\n"
       "call sub\n"
       "say 'main out again'\ncall lineout 'stderr', 'main err again'\n"},
      {"sub",
       "say 'sub out'\ncall lineout 'stderr', 'sub err'\n"
       "call charout 'stderr', 'sub err again' || '0a'x\nsay 'sub out again'\n"
       "'echo command out; echo command err >&2'\n"},
  });
  const ProcessResult run = Run("/bin/sh", {"-c", "\"$0\" main 2>&1 | cat", lib.string()});
  EXPECT_EQ(run.out,
            "main out\nmain err\nsub out\nsub err\nsub err again\nsub out again\n"
            "command out\ncommand err\nmain out again\nmain err again\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
}

#if defined(__SANITIZE_ADDRESS__) || defined(PLOVER_SANITIZED)
constexpr int kDeepRecursion = 200;  // the sanitizers' shadow of each thread is large
#else
constexpr int kDeepRecursion = 1000;
#endif

TEST_F(LibraryCallsTest, DeepRecursionRunsWithTheDefaultLimits) {
  const auto lib = Library({
      {"main", "parse arg n\nsay depth(n)\n"},
      {"depth", "parse arg n\nif n <= 0 then return 0\nreturn 1 + depth(n - 1)\n"},
  });
  const ProcessResult run = Run(lib, {"main", std::to_string(kDeepRecursion)});
  EXPECT_EQ(run.exit_code, 0) << run.err.substr(0, 2000);
  EXPECT_EQ(run.out, std::to_string(kDeepRecursion) + "\n");
}

TEST_F(LibraryCallsTest, ADamagedCalleeSaysWhatIsWrong) {
  const auto lib =
      Library({{"main", "say 'before'\ncall sub\nsay 'never'\n"}, {"sub", "return 'sub ran'\n"}});
  std::string bytes = Read("lib");
  const container::Container container = container::Container::FromBytes(bytes);
  for (const container::IndexEntry& entry : container.entries()) {
    if (entry.id == 2) bytes[entry.offset + entry.size / 2] ^= 0x20;
  }
  const auto damaged = Write("damaged", bytes);
  chmod(damaged.c_str(), 0755);
  const ProcessResult run = Run(damaged, {"main"});
  EXPECT_EQ(run.out, "before\n");
  EXPECT_NE(run.err.find("plover: the library program sub cannot run: its image is damaged\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Error 40"), std::string::npos) << run.err;
  EXPECT_EQ(run.exit_code, 216);
}

}  // namespace
}  // namespace launcher_tests
