// Runs a program to its end without a terminal and collects what it wrote.
#ifndef TESTS_SUPPORT_RUN_PROCESS_H_
#define TESTS_SUPPORT_RUN_PROCESS_H_

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct RunOptions {
  std::filesystem::path cwd;               // empty: the test's current directory
  std::string stdin_data;                  // written to the child's standard input, then closed
  std::map<std::string, std::string> env;  // added to a clean environment (PATH, HOME)
  // The child runs in a session of its own with no controlling terminal, as
  // under CI, so /dev/tty cannot be opened. false keeps the test's terminal.
  bool detach_from_terminal = true;
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
  // Resource limit on the size of files the child writes (RLIMIT_FSIZE), in
  // bytes; 0 for none. Every signal has its default action, SIGXFSZ too, as a
  // shell gives them.
  long long file_size_limit = 0;
  // Soft limit on the descriptors the child may have open (RLIMIT_NOFILE),
  // as `ulimit -Sn` sets it; 0 for the one the test has.
  long long open_files_limit = 0;
};

struct ProcessResult {
  int exit_code = -1;  // the exit status, or 128 + signal number; -1 on timeout
  std::string out;     // standard output
  std::string err;     // standard error
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options = {});

// Paths to the project's built programs and sources.
std::filesystem::path BinDir();     // where plover, ploverc and kestrel are built
std::filesystem::path SourceDir();  // the project's source tree

// The whole content of a file; empty when it does not exist.
std::string ReadFile(const std::filesystem::path& path);

// A fresh empty directory for one test, removed when the object goes away.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;  // one owner removes the directory
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file below the directory (creating parent folders) and returns its path.
  std::filesystem::path Write(const std::filesystem::path& relative,
                              const std::string& bytes) const;
  // The whole content of a file below the directory; empty when it does not exist.
  std::string Read(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_RUN_PROCESS_H_
