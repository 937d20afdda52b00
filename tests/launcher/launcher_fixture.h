// What the launcher's tests add to packing: program images and directories
// made by hand, for containers that ploverc would not write.
#ifndef TESTS_LAUNCHER_LAUNCHER_FIXTURE_H_
#define TESTS_LAUNCHER_LAUNCHER_FIXTURE_H_

#include <cstdio>
#include <string>
#include <vector>

#include "container/container.h"
#include "container/program_directory.h"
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
    const std::string file = Read(exe.filename().string());
    const std::optional<std::string> image = container::Container::FromBytes(file).Load(1);
    EXPECT_TRUE(image.has_value());
    return image.value_or(std::string());
  }

  static size_t PayloadStart(const std::string& file) {
    return container::Container::FromBytes(file).payload_start();
  }

  static std::string Directory(const std::vector<std::string>& names) {
    return container::EncodeDirectory(names);
  }

  // chroot and unshare live in the administrator's folders.
  static testing_support::RunOptions SystemPath() {
    testing_support::RunOptions options;
    options.env["PATH"] = "/usr/sbin:/usr/bin:/sbin:/bin";
    return options;
  }

  // How this machine lets the test make a mount namespace of its own and
  // chroot in it: in a user namespace, or as root without one (where user
  // namespaces are switched off). Empty when neither works (in a chroot the
  // root's propagation cannot be changed; a container may forbid both).
  static std::vector<std::string> NamespacePrefix() {
    static const std::vector<std::string> prefix = [] {
      for (std::vector<std::string> candidate :
           {std::vector<std::string>{"unshare", "--mount", "--map-root-user"},
            std::vector<std::string>{"unshare", "--mount"}}) {
        std::vector<std::string> probe = candidate;
        probe.insert(probe.end(), {"chroot", "/", "true"});
        if (testing_support::RunProcess(probe, SystemPath()).exit_code == 0) return candidate;
      }
      return std::vector<std::string>{};
    }();
    return prefix;
  }

 private:
  int images_ = 0;
};

}  // namespace launcher_tests

#endif  // TESTS_LAUNCHER_LAUNCHER_FIXTURE_H_
