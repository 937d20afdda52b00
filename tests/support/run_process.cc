#include "tests/support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "gtest/gtest.h"
#include "platform/processes.h"
#include "tests/support/child_exec.h"

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// A pipe whose ends close themselves.
class Pipe {
 public:
  Pipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  bool ok() const { return fds_[0] >= 0; }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void CloseRead() { Close(0); }
  void CloseWrite() { Close(1); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

 private:
  void Close(int i) {
    if (fds_[i] >= 0) close(fds_[i]);
    fds_[i] = -1;
  }
  int fds_[2];
};

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Makes every directory below `dir` (and `dir` itself) searchable and
// writable again, so that a tree a test locked with chmod 000 can go.
void Unlock(const std::filesystem::path& dir) {
  chmod(dir.c_str(), 0700);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_directory(type_ec) && !it->is_symlink(type_ec)) {
      Unlock(it->path());
    } else if (!it->is_symlink(type_ec)) {
      chmod(it->path().c_str(), 0600);
    }
  }
}

// One child with its three standard streams on pipes, run in steps: Start
// forks and execs it, Pump moves bytes between the pipes and the result until
// the child has gone and its pipes are quiet, Reap gives its status.
class PipedChild {
 public:
  explicit PipedChild(const RunOptions& options) : options_(options) {}
  ~PipedChild() {
    if (pidfd_ >= 0) close(pidfd_);
  }
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;

  bool Start(const std::vector<std::string>& argv);
  // One round of waiting; false once there is nothing left to wait for.
  bool Pump(ProcessResult* result);
  bool timed_out() const { return timed_out_; }
  // Ends the child (its group when it has one) and waits for it.
  void Kill();
  int status() const { return status_; }

 private:
  void Collect(const pollfd* fd, int from, std::string* into, bool* open);
  void FeedInput(const pollfd* fd);

  // After the child's exit, stop collecting when the pipes (held open by a
  // descendant) have been quiet for this long.
  static constexpr auto kDrainQuiet = std::chrono::milliseconds(200);

  const RunOptions& options_;
  ScratchDir home_;
  Pipe in_, out_, err_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int status_ = 0;
  bool exited_ = false;
  bool out_open_ = true;
  bool err_open_ = true;
  bool timed_out_ = false;
  size_t stdin_written_ = 0;
  Clock::time_point deadline_;
  Clock::time_point quiet_until_{};
};

bool PipedChild::Start(const std::vector<std::string>& argv) {
  ExecImage image(argv,
                  {{"PATH", kChildPath}, {"HOME", home_.path().string()}, {"LANG", "C.UTF-8"}},
                  options_.env);
  if (!in_.ok() || !out_.ok() || !err_.ok()) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return false;
  }
  const std::string cwd = options_.cwd.string();
  const bool detach = options_.detach_from_terminal;
  const rlim_t size_limit = static_cast<rlim_t>(options_.file_size_limit);
  const rlim_t open_files_limit = static_cast<rlim_t>(options_.open_files_limit);

  pid_ = fork();
  if (pid_ < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return false;
  }
  if (pid_ == 0) {
    ExecImage::ResetSignals();
    // A session of its own leaves the child without a controlling terminal,
    // and its process group can be killed as one on timeout.
    if (detach) setsid();
    dup2(in_.read_end(), 0);
    dup2(out_.write_end(), 1);
    dup2(err_.write_end(), 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) image.FailExec(errno);
    if (size_limit > 0) {
      struct rlimit limit = {size_limit, size_limit};
      // The signal the limit raises keeps its default action, as a shell
      // gives it: what a program does about it is its own affair.
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (open_files_limit > 0) {
      struct rlimit limit;
      if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = open_files_limit;
        setrlimit(RLIMIT_NOFILE, &limit);
      }
    }
    execve(image.program(), image.argv(), image.envp());
    image.FailExec(errno);
  }

  in_.CloseRead();
  out_.CloseWrite();
  err_.CloseWrite();
  SetNonBlocking(in_.write_end());
  SetNonBlocking(out_.read_end());
  SetNonBlocking(err_.read_end());
  if (options_.stdin_data.empty()) in_.CloseWrite();
  deadline_ = Clock::now() + options_.timeout;
  // A pidfd turns the child's exit into a poll event; without one (old
  // kernels) Pump simply wakes up every few milliseconds to look.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  return true;
}

void PipedChild::Kill() {
  if (options_.detach_from_terminal) kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  if (!exited_) waitpid(pid_, &status_, 0);
  exited_ = true;
}

void PipedChild::Collect(const pollfd* fd, int from, std::string* into, bool* open) {
  if (fd == nullptr || !(fd->revents & (POLLIN | POLLHUP | POLLERR))) return;
  char buffer[65536];
  const ssize_t n = read(from, buffer, sizeof buffer);
  if (n > 0) {
    into->append(buffer, static_cast<size_t>(n));
    if (exited_) quiet_until_ = Clock::now() + kDrainQuiet;
  } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    *open = false;
  }
}

void PipedChild::FeedInput(const pollfd* fd) {
  if (fd == nullptr || !(fd->revents & (POLLOUT | POLLERR | POLLHUP))) return;
  const std::string& data = options_.stdin_data;
  const ssize_t n =
      write(in_.write_end(), data.data() + stdin_written_, data.size() - stdin_written_);
  if (n > 0) stdin_written_ += static_cast<size_t>(n);
  // A child that stops reading (EPIPE) simply gets no more input.
  if ((n < 0 && errno != EAGAIN && errno != EINTR) || stdin_written_ == data.size()) {
    in_.CloseWrite();
  }
}

bool PipedChild::Pump(ProcessResult* result) {
  if (!out_open_ && !err_open_ && exited_) return false;
  if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) {
    exited_ = true;
    quiet_until_ = Clock::now() + kDrainQuiet;
    if (in_.write_end() >= 0) in_.CloseWrite();
    return true;
  }
  const Clock::time_point now = Clock::now();
  if (now >= deadline_) {
    timed_out_ = true;
    Kill();
    return false;
  }
  // Once the child has gone, a grandchild may still hold the pipes open.
  if (exited_ && now >= quiet_until_) return false;

  pollfd fds[4];
  int count = 0;
  pollfd* out_fd = nullptr;
  pollfd* err_fd = nullptr;
  pollfd* in_fd = nullptr;
  if (out_open_) {
    fds[count] = {out_.read_end(), POLLIN, 0};
    out_fd = &fds[count++];
  }
  if (err_open_) {
    fds[count] = {err_.read_end(), POLLIN, 0};
    err_fd = &fds[count++];
  }
  if (in_.write_end() >= 0) {
    fds[count] = {in_.write_end(), POLLOUT, 0};
    in_fd = &fds[count++];
  }
  if (!exited_ && pidfd_ >= 0) fds[count++] = {pidfd_, POLLIN, 0};
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      (exited_ ? std::min(deadline_, quiet_until_) : deadline_) - now);
  const int wait_ms =
      static_cast<int>(std::min<long long>(left.count() + 1, (pidfd_ >= 0 || exited_) ? 1000 : 5));
  const int ready = poll(fds, static_cast<nfds_t>(count), wait_ms);
  if (ready < 0 && errno != EINTR) {
    ADD_FAILURE() << "poll: " << std::strerror(errno);
    timed_out_ = true;
    Kill();
    return false;
  }
  if (ready <= 0) return true;
  Collect(out_fd, out_.read_end(), &result->out, &out_open_);
  Collect(err_fd, err_.read_end(), &result->err, &err_open_);
  FeedInput(in_fd);
  return true;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options) {
  ProcessResult result;
  PipedChild child(options);
  if (!child.Start(argv)) return result;
  while (child.Pump(&result)) {
  }
  result.exit_code = child.timed_out() ? -1 : platform::DecodeWaitStatus(child.status());
  return result;
}

std::filesystem::path BinDir() { return PLOVER_BIN_DIR; }
std::filesystem::path SourceDir() { return PLOVER_SOURCE_DIR; }

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/plover-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return;
  }
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  Unlock(path_);
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path ScratchDir::Write(const std::filesystem::path& relative,
                                        const std::string& bytes) const {
  std::filesystem::path target = path_ / relative;
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) ADD_FAILURE() << "cannot write " << target;
  return target;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string ScratchDir::Read(const std::filesystem::path& relative) const {
  return ReadFile(path_ / relative);
}

}  // namespace testing_support
