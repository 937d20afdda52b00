// What kestrel does with its argument string: exactly --help or -h shows the
// usage, exactly --version the version line, and neither converts anything
// (in a folder converted before, a conversion would add a second copy of
// every message); any other argument string is ignored, as it always was.
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/kestrel/message_folder.h"

namespace kestrel_test {
namespace {

testing_support::ProcessResult RunWith(const MessageFolder& folder,
                                       const std::vector<std::string>& args) {
  std::vector<std::string> argv = {KestrelPath().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  testing_support::RunOptions options;
  options.cwd = folder.path();
  options.env["TZ"] = "UTC";
  return testing_support::RunProcess(argv, options);
}

TEST(ArgumentsTest, HelpAndVersionAnswerAndConvertNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string starts;
  };
  const Case cases[] = {
      {{"--help"}, "Usage: kestrel\n"},
      {{"-h"}, "Usage: kestrel\n"},
      {{"--version"}, "kestrel " PLOVER_VERSION " (REXX interpreter REXX-Regina_3.6"},
  };
  for (const Case& c : cases) {
    MessageFolder folder;
    folder.Add("A.MSG", "Subject: a\r\n\r\nbody\r\n");
    const testing_support::ProcessResult run = RunWith(folder, c.args);
    EXPECT_EQ(run.exit_code, 0) << c.args[0] << run.out << run.err;
    EXPECT_TRUE(run.out.starts_with(c.starts)) << c.args[0] << "\n" << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << c.args[0] << ": no colours, no screen";
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "converted.msgs")) << c.args[0];
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "converted.files")) << c.args[0];
  }
}

TEST(ArgumentsTest, AnyOtherArgumentStringIsIgnored) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help", "me"}, {"-H"}, {"--versions"}, {"x"}}) {
    MessageFolder folder;
    folder.Add("A.MSG", "Subject: a\r\n\r\nbody\r\n");
    const testing_support::ProcessResult run = RunWith(folder, args);
    EXPECT_EQ(run.exit_code, 0) << args[0] << run.out << run.err;
    EXPECT_NE(folder.Mailbox().find("body"), std::string::npos) << args[0];
    EXPECT_EQ(run.out.find("Usage:"), std::string::npos) << args[0];
  }
}

}  // namespace
}  // namespace kestrel_test
