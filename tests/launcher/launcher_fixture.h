// What the launcher's tests add to packing: program images and directories
// made by hand, for containers that ploverc would not write.
#ifndef TESTS_LAUNCHER_LAUNCHER_FIXTURE_H_
#define TESTS_LAUNCHER_LAUNCHER_FIXTURE_H_

#include <cstdio>
#include <string>
#include <vector>

#include "launcher/container.h"
#include "launcher/program_directory.h"
#include "tests/support/packing.h"

namespace launcher_tests {

using testing_support::ProcessResult;
using testing_support::RunOptions;

// Prints its argument string in brackets and how many arguments it got.
inline constexpr char kShowArguments[] = "parse arg a\nsay '[' || a || ']' arg()\n";

class LauncherTest : public testing_support::PackingTest {
 protected:
  // A program image: `source` tokenised, as the bytes a container carries.
  std::string Image(const std::string& source) {
    const std::filesystem::path exe = PackProgram("image-of-" + std::to_string(++images_), source);
    const ProcessResult listed = Ploverc({"--list", exe.string()});
    EXPECT_EQ(listed.exit_code, 0);
    unsigned id = 0, size = 0;
    EXPECT_EQ(std::sscanf(listed.out.c_str(), "%u %u", &id, &size), 2) << listed.out;
    const std::string file = Read(exe.filename().string());
    return file.substr(PayloadStart(file), size);
  }

  static size_t PayloadStart(const std::string& file) {
    return launcher::Container::FromBytes(file).payload_start();
  }

  static std::string Directory(const std::vector<std::string>& names) {
    return launcher::EncodeDirectory(names);
  }

 private:
  int images_ = 0;
};

}  // namespace launcher_tests

#endif  // TESTS_LAUNCHER_LAUNCHER_FIXTURE_H_
