// Runs one command and prints its wall time, CPU times and peak resident set
// size. A process forked from the benchmark's Python interpreter would carry
// the interpreter's memory until exec, and the kernel counts that in the
// peak; forking from this small program keeps the figure the command's own.
//
//   bench_measure [--fsync FILE]... STDOUT_FILE COMMAND [ARG...]
//   prints: wall_seconds user_seconds system_seconds peak_rss_kb exit_code
//
// --fsync flushes FILE to the disk after the command has ended, inside the
// wall time: a tool that does not flush its own output is measured as if it
// ended with an fsync, as kestrel does.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  std::vector<const char*> flushed;
  while (argc >= 3 && std::strcmp(argv[1], "--fsync") == 0) {
    flushed.push_back(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if (argc < 3) {
    std::fprintf(stderr, "bench_measure: usage: bench_measure STDOUT_FILE COMMAND [ARG...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("bench_measure: fork");
    return 2;
  }
  if (pid == 0) {
    // No controlling terminal, as under CI and cron.
    setsid();
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("bench_measure: wait4");
    return 2;
  }
  for (const char* file : flushed) {
    const int fd = open(file, O_RDONLY);
    if (fd < 0 || fsync(fd) != 0) {
      std::perror(file);
      return 2;
    }
    close(fd);
  }
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.6f %.6f %.6f %ld %d\n", wall.count(),
              static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6,
              static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6,
              usage.ru_maxrss, code);
  return 0;
}
