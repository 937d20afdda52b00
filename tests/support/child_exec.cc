#include "tests/support/child_exec.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace testing_support {

namespace {

std::string FindOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  std::stringstream dirs(kChildPath);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = dir;
    candidate += "/";
    candidate += name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

}  // namespace

ExecImage::ExecImage(const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& base,
                     const std::map<std::string, std::string>& extra)
    : args_(argv) {
  if (args_.empty()) args_.emplace_back("/bin/false");
  program_ = FindOnPath(args_[0]);
  std::map<std::string, std::string> merged = base;
  // The sanitizers' settings of the test run reach the programs it starts,
  // which are built with the same sanitizers.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = getenv(name)) merged[name] = value;
  }
  for (const auto& [key, value] : extra) merged[key] = value;
  for (const auto& [key, value] : merged)
    env_.push_back(std::string(key).append("=").append(value));
  for (auto& arg : args_) argv_ptrs_.push_back(arg.data());
  argv_ptrs_.push_back(nullptr);
  for (auto& entry : env_) env_ptrs_.push_back(entry.data());
  env_ptrs_.push_back(nullptr);
  exec_error_prefix_ = args_[0] + ": cannot run: ";
}

void ExecImage::ResetSignals() {
  for (int signo = 1; signo < NSIG; ++signo) {
    if (signo != SIGKILL && signo != SIGSTOP) signal(signo, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

void ExecImage::FailExec(int error) const {
  // strerror is not async-signal-safe in theory; in a freshly forked
  // single-purpose child that is about to _exit it is harmless.
  const char* reason = strerror(error);
  ssize_t ignored = write(2, exec_error_prefix_.data(), exec_error_prefix_.size());
  ignored = write(2, reason, strlen(reason));
  ignored = write(2, "\n", 1);
  (void)ignored;
  _exit(127);
}

}  // namespace testing_support
