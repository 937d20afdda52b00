// What a test child gets before exec: a clean environment and a resolved
// program path, built in the parent so that the child does nothing between
// fork and exec that could allocate or take a lock.
#ifndef TESTS_SUPPORT_CHILD_EXEC_H_
#define TESTS_SUPPORT_CHILD_EXEC_H_

#include <map>
#include <string>
#include <vector>

namespace testing_support {

// The PATH every test child sees.
inline constexpr const char kChildPath[] = "/usr/local/bin:/usr/bin:/bin";

// Owns the strings behind an argv/envp pair for execve.
class ExecImage {
 public:
  // `base` comes first, then the sanitizers' settings of the test run
  // (ASAN_OPTIONS and the like, when set); `extra` adds to them or overrides them.
  ExecImage(const std::vector<std::string>& argv, const std::map<std::string, std::string>& base,
            const std::map<std::string, std::string>& extra);

  // The program to exec: argv[0] when it holds a slash, else its first match
  // on kChildPath, else argv[0] as given (execve then fails with ENOENT).
  const char* program() const { return program_.c_str(); }
  char* const* argv() { return argv_ptrs_.data(); }
  char* const* envp() { return env_ptrs_.data(); }

  // Restores default signal handling and an empty signal mask; called in the
  // child, since both survive exec and gtest or Regina may have changed them.
  static void ResetSignals();
  // Writes "<program>: cannot run: <reason>" to fd 2 and ends the child with 127.
  [[noreturn]] void FailExec(int error) const;

 private:
  std::string program_;
  std::vector<std::string> args_;
  std::vector<std::string> env_;
  std::vector<char*> argv_ptrs_;
  std::vector<char*> env_ptrs_;
  std::string exec_error_prefix_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_CHILD_EXEC_H_
