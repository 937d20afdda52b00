// Probe programs: small REXX programs packed with ploverc and run through
// plover, plainly (no terminal, as under CI) or on an emulated terminal.
#ifndef TESTS_PLATFORM_PROBE_FIXTURE_H_
#define TESTS_PLATFORM_PROBE_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/run_process.h"

namespace platform_tests {

using testing_support::ProcessResult;
using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::RunOptions;

class ProbeTest : public ::testing::Test {
 protected:
  const std::filesystem::path& dir() const { return scratch_.path(); }
  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    return scratch_.Write(name, bytes);
  }
  std::string Read(const std::string& name) const { return scratch_.Read(name); }

  // Packs `source` into an executable named `name` in the test's folder.
  std::filesystem::path Probe(const std::string& name, const std::string& source) {
    Write(name + ".rexx", source);
    RunOptions options;
    options.cwd = dir();
    ProcessResult packed = testing_support::RunProcess(
        {(testing_support::BinDir() / "ploverc").string(), "-o", name, name + ".rexx"}, options);
    EXPECT_EQ(packed.exit_code, 0) << packed.err;
    return dir() / name;
  }

  // Runs a probe with no terminal, in `cwd` (the test's folder when empty),
  // in the UTC time zone.
  ProcessResult Run(const std::filesystem::path& exe, std::filesystem::path cwd = {}) {
    RunOptions options;
    options.cwd = cwd.empty() ? dir() : cwd;
    options.env["TZ"] = "UTC";
    return testing_support::RunProcess({exe.string()}, options);
  }

  PtyOptions Screen(int rows = 25, int cols = 80) {
    PtyOptions options;
    options.rows = rows;
    options.cols = cols;
    options.cwd = dir();
    return options;
  }

 private:
  testing_support::ScratchDir scratch_;
};

}  // namespace platform_tests

#endif  // TESTS_PLATFORM_PROBE_FIXTURE_H_
