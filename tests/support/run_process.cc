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

int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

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

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options) {
  ProcessResult result;
  ScratchDir home;
  ExecImage image(argv,
                  {{"PATH", kChildPath}, {"HOME", home.path().string()}, {"LANG", "C.UTF-8"}},
                  options.env);
  Pipe in, out, err;
  if (!in.ok() || !out.ok() || !err.ok()) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  const std::string cwd = options.cwd.string();
  const bool detach = options.detach_from_terminal;
  const rlim_t size_limit = static_cast<rlim_t>(options.file_size_limit);

  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return result;
  }
  if (pid == 0) {
    ExecImage::ResetSignals();
    // A session of its own leaves the child without a controlling terminal,
    // and its process group can be killed as one on timeout.
    if (detach) setsid();
    dup2(in.read_end(), 0);
    dup2(out.write_end(), 1);
    dup2(err.write_end(), 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) image.FailExec(errno);
    if (size_limit > 0) {
      struct rlimit limit = {size_limit, size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
      // Over the limit, write() then fails with EFBIG instead of killing the child.
      signal(SIGXFSZ, SIG_IGN);
    }
    execve(image.program(), image.argv(), image.envp());
    image.FailExec(errno);
  }

  in.CloseRead();
  out.CloseWrite();
  err.CloseWrite();
  SetNonBlocking(in.write_end());
  SetNonBlocking(out.read_end());
  SetNonBlocking(err.read_end());

  // Kill what remains of the child (its group when it has one) on the way out.
  auto kill_child = [&] {
    if (detach) kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
  };

  size_t stdin_written = 0;
  if (options.stdin_data.empty()) in.CloseWrite();
  bool out_open = true, err_open = true, exited = false;
  int status = 0;
  const Clock::time_point deadline = Clock::now() + options.timeout;
  // After the child's exit, stop collecting when the pipes (held open by a
  // descendant) have been quiet for this long.
  constexpr auto kDrainQuiet = std::chrono::milliseconds(200);
  Clock::time_point quiet_until{};

  // A pidfd turns the child's exit into a poll event; without one (old
  // kernels) the loop simply wakes up every few milliseconds to look.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));

  while (out_open || err_open || !exited) {
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      quiet_until = Clock::now() + kDrainQuiet;
      if (in.write_end() >= 0) in.CloseWrite();
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      kill_child();
      if (!exited) waitpid(pid, &status, 0);
      if (pidfd >= 0) close(pidfd);
      result.exit_code = -1;
      return result;
    }
    // Once the child has gone, a grandchild may still hold the pipes open.
    if (exited && now >= quiet_until) break;

    pollfd fds[4];
    int count = 0;
    int out_index = -1, err_index = -1, in_index = -1;
    if (out_open) { out_index = count; fds[count++] = {out.read_end(), POLLIN, 0}; }
    if (err_open) { err_index = count; fds[count++] = {err.read_end(), POLLIN, 0}; }
    if (in.write_end() >= 0) { in_index = count; fds[count++] = {in.write_end(), POLLOUT, 0}; }
    if (!exited && pidfd >= 0) fds[count++] = {pidfd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        (exited ? std::min(deadline, quiet_until) : deadline) - now);
    const int wait_ms = static_cast<int>(std::min<long long>(
        left.count() + 1, (pidfd >= 0 || exited) ? 1000 : 5));
    const int ready = poll(fds, static_cast<nfds_t>(count), wait_ms);
    if (ready < 0 && errno != EINTR) {
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      kill_child();
      if (!exited) waitpid(pid, &status, 0);
      if (pidfd >= 0) close(pidfd);
      return result;
    }
    if (ready <= 0) continue;
    char buffer[65536];
    auto collect = [&](int index, int fd, std::string& into, bool& open) {
      if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        into.append(buffer, static_cast<size_t>(n));
        if (exited) quiet_until = Clock::now() + kDrainQuiet;
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        open = false;
      }
    };
    collect(out_index, out.read_end(), result.out, out_open);
    collect(err_index, err.read_end(), result.err, err_open);
    if (in_index >= 0 && (fds[in_index].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in.write_end(), options.stdin_data.data() + stdin_written,
                        options.stdin_data.size() - stdin_written);
      if (n > 0) stdin_written += static_cast<size_t>(n);
      // A child that stops reading (EPIPE) simply gets no more input.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) ||
          stdin_written == options.stdin_data.size()) {
        in.CloseWrite();
      }
    }
  }
  if (pidfd >= 0) close(pidfd);
  result.exit_code = DecodeStatus(status);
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
