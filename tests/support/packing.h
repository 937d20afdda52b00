// Tests of programs packed with ploverc: a scratch folder per test, ploverc
// run in it, the packed executables run plainly (no terminal, as under CI, in
// the UTC time zone) or on an emulated terminal.
#ifndef TESTS_SUPPORT_PACKING_H_
#define TESTS_SUPPORT_PACKING_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/run_process.h"

namespace testing_support {

class PackingTest : public ::testing::Test {
 protected:
  static std::filesystem::path Plover() { return BinDir() / "plover"; }
  static std::filesystem::path PlovercPath() { return BinDir() / "ploverc"; }
  const std::filesystem::path& dir() const { return scratch_.path(); }

  // Writes a file into the test's folder and returns its path.
  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    return scratch_.Write(name, bytes);
  }
  std::string Read(const std::string& name) const { return scratch_.Read(name); }

  // Runs ploverc in the test's folder.
  ProcessResult Ploverc(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {PlovercPath().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options;
    options.cwd = dir();
    return RunProcess(argv, options);
  }

  // Packs a container named `out` and fails the test when ploverc does.
  std::filesystem::path Pack(const std::string& out, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-o", out};
    all.insert(all.end(), args.begin(), args.end());
    const ProcessResult packed = Ploverc(all);
    EXPECT_EQ(packed.exit_code, 0) << packed.err;
    return dir() / out;
  }

  // A single-program container named `out` around `source`.
  std::filesystem::path PackProgram(const std::string& out, const std::string& source) {
    Write(out + ".rexx", source);
    return Pack(out, {out + ".rexx"});
  }

  // Runs `exe` without a terminal, in the test's folder unless options.cwd
  // says otherwise, with TZ=UTC unless options.env sets it.
  ProcessResult Run(const std::filesystem::path& exe, const std::vector<std::string>& args = {},
                    RunOptions options = {}) {
    std::vector<std::string> argv = {exe.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    if (options.cwd.empty()) options.cwd = dir();
    options.env.emplace("TZ", "UTC");
    return RunProcess(argv, options);
  }
  ProcessResult RunIn(const std::filesystem::path& exe, const std::filesystem::path& cwd) {
    RunOptions options;
    options.cwd = cwd;
    return Run(exe, {}, options);
  }

  // A terminal of the given size whose programs start in the test's folder.
  PtyOptions Screen(int rows = 25, int cols = 80) const {
    PtyOptions options;
    options.rows = rows;
    options.cols = cols;
    options.cwd = dir();
    return options;
  }

 private:
  ScratchDir scratch_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_PACKING_H_
