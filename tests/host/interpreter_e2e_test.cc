// What a packed program finds of the interpreter's start: its environment as
// the user left it, the interpreter's own RexxUtil, and the trace of a failed
// command.
#include <filesystem>
#include <string>

#include "tests/support/packing.h"

namespace host_tests {
namespace {

using testing_support::ProcessResult;
using testing_support::RunOptions;
using InterpreterTest = testing_support::PackingTest;

TEST_F(InterpreterTest, TheInterpretersOptionsStayOutOfTheProgramsEnvironment) {
  const auto exe = PackProgram("env",
                               "say '[' || value('REGINA_OPTIONS',,'ENVIRONMENT') || ']'\n"
                               "'echo \"[$REGINA_OPTIONS]\"'\n"
                               "call value 'REGINA_OPTIONS', 'X', 'ENVIRONMENT'\n"
                               "'echo \"[$REGINA_OPTIONS]\"'\n"
                               "x = nosuchroutine()\n");
  ProcessResult result = Run(exe);
  EXPECT_EQ(result.out, "[]\n[]\n[X]\n") << result.err;
  EXPECT_EQ(result.exit_code, 213);  // an unknown routine is still error 43

  RunOptions options;
  options.env["REGINA_OPTIONS"] = "NOFAST_LINES_BIF_DEFAULT";
  result = Run(exe, {}, options);
  EXPECT_EQ(result.out, "[NOFAST_LINES_BIF_DEFAULT]\n[NOFAST_LINES_BIF_DEFAULT]\n[X]\n")
      << result.err;
  EXPECT_EQ(result.exit_code, 213);
}

TEST_F(InterpreterTest, AReginaProgramRunFromAPackedOneFindsItsExternalCommands) {
  // true() is no routine: regina runs it as a command, as the child expects;
  // under the packed parent's options it would be error 43.
  Write("child.rexx", "x = true()\nsay 'child ran'\n");
  const auto exe = PackProgram("parent", "'regina ./child.rexx'\nsay 'rc' rc\n");
  const ProcessResult result = Run(exe);
  EXPECT_EQ(result.out, "child ran\nrc 0\n") << result.err;
}

TEST_F(InterpreterTest, TheTraceShowsTheReturnCodeOfAFailedCommand) {
  const std::pair<std::string, std::string> cases[] = {
      {"trace n; 'exit 3'", "     1 *-* \n       +++ RC=3 +++\n"},
      {"trace e; 'exit 3'", "       +++ RC=3 +++\n"},
      {"trace o; 'exit 3'", ""},
      {"trace n\n'exit 3'\n'exit 200'",
       "     2 *-* \n       +++ RC=3 +++\n     3 *-* \n       +++ RC=200 +++\n"},
      {"trace n; 'echo' || '00'x",
       "trace: a command holding a NUL character cannot be run\n"
       "     1 *-* \n       +++ RC=-1 +++\n"},
      {"trace n; address system 'exit 4'", "     1 *-* \n       +++ RC=4 +++\n"},
      {"trace n; address nosuchenv 'x'", "     1 *-* \n       +++ RC=30 +++\n"},
      {"trace n; 'exit 0'; say 'x'", ""},
  };
  for (const auto& [source, err] : cases) {
    const auto exe = PackProgram("trace", source + "\n");
    const ProcessResult result = Run(exe);
    EXPECT_EQ(result.err, err) << source;
    EXPECT_EQ(result.exit_code, 0) << source;
  }
  const auto exe = PackProgram(
      "trace",
      "trace n; call on error; 'exit 3'; say 'after' rc; exit\nerror: say 'rc' rc; return\n");
  EXPECT_EQ(Run(exe).out, "rc 3\nafter 3\n");
}

// The interpreter closes the streams a program left open when it ends, and
// closes one twice (a crash, or a hang in the C library) when its name shares
// a slot of the interpreter's stream table with the stream used just after
// it, here the screen's. Each of these names shares that slot; left open,
// each of them crashed such a program every time. Closed before the end, as
// our programs close every stream they opened, they end cleanly.
TEST_F(InterpreterTest, AStreamClosedBeforeTheEndEndsCleanlyWhateverItsName) {
  const auto exe = PackProgram("report",
                               "parse arg report\n"
                               "call charout report, 'listed'\n"
                               "call lineout , 'failed'\n"
                               "call stream report, 'c', 'close'\n"
                               "call SysFileDelete report\n"
                               "exit 4\n");
  const char* names[] = {
      ".report-rrrrrrrrrrrrrrrr000838",
      ".report-rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr000884",
      ".report-rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr008885",
      ".report-rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr000818",
  };
  for (const char* name : names) {
    const ProcessResult result = Run(exe, {name});
    EXPECT_EQ(result.exit_code, 4) << name << result.err;
    EXPECT_EQ(result.out, "failed\n") << name;
    EXPECT_FALSE(std::filesystem::exists(dir() / name)) << name;
  }
}

}  // namespace
}  // namespace host_tests
