// Building containers with ploverc from tiny REXX programs and running them.
#ifndef TESTS_LAUNCHER_LAUNCHER_FIXTURE_H_
#define TESTS_LAUNCHER_LAUNCHER_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace launcher_tests {

using testing_support::ProcessResult;
using testing_support::RunOptions;

// Prints its argument string in brackets and how many arguments it got.
inline constexpr char kShowArguments[] = "parse arg a\nsay '[' || a || ']' arg()\n";

class LauncherTest : public ::testing::Test {
 protected:
  std::filesystem::path Plover() const { return testing_support::BinDir() / "plover"; }
  std::filesystem::path Ploverc() const { return testing_support::BinDir() / "ploverc"; }
  const std::filesystem::path& dir() const { return scratch_.path(); }

  // Writes a file into the test's folder and returns its path.
  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    return scratch_.Write(name, bytes);
  }
  std::string Read(const std::string& name) const { return scratch_.Read(name); }

  // Runs ploverc in the test's folder.
  ProcessResult Ploverc(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {Ploverc().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options;
    options.cwd = dir();
    return testing_support::RunProcess(argv, options);
  }

  // Packs a container named `out` and fails the test when ploverc does.
  std::filesystem::path Pack(const std::string& out, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-o", out};
    all.insert(all.end(), args.begin(), args.end());
    ProcessResult packed = Ploverc(all);
    EXPECT_EQ(packed.exit_code, 0) << packed.err;
    return dir() / out;
  }

  // A single-program container around `source`.
  std::filesystem::path PackProgram(const std::string& out, const std::string& source) {
    Write(out + ".rexx", source);
    return Pack(out, {out + ".rexx"});
  }

  // A program image: `source` tokenised, as the bytes a container carries.
  std::string Image(const std::string& source) {
    std::filesystem::path exe = PackProgram("image-of-" + std::to_string(++images_), source);
    ProcessResult listed = Ploverc({"--list", exe.string()});
    EXPECT_EQ(listed.exit_code, 0);
    unsigned id = 0, size = 0;
    EXPECT_EQ(std::sscanf(listed.out.c_str(), "%u %u", &id, &size), 2) << listed.out;
    std::string file = Read(exe.filename().string());
    return file.substr(PayloadStart(file), size);
  }

  static size_t PayloadStart(const std::string& file) {
    // The payload size is the trailer's last field.
    uint64_t payload_size = 0;
    for (int i = 7; i >= 0; --i) {
      payload_size = (payload_size << 8) | static_cast<unsigned char>(file[file.size() - 8 + i]);
    }
    return file.size() - payload_size;
  }

  static std::string Directory(std::vector<std::string> names) {
    std::string bytes;
    for (std::string& name : names) {
      name.resize(26, '\0');
      bytes += name;
    }
    return bytes;
  }

  ProcessResult Run(const std::filesystem::path& exe, const std::vector<std::string>& args = {},
                    RunOptions options = {}) {
    std::vector<std::string> argv = {exe.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    if (options.cwd.empty()) options.cwd = dir();
    return testing_support::RunProcess(argv, options);
  }

 private:
  testing_support::ScratchDir scratch_;
  int images_ = 0;
};

}  // namespace launcher_tests

#endif  // TESTS_LAUNCHER_LAUNCHER_FIXTURE_H_
