#include "platform/flush_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/descriptor.h"
#include "platform/threads.h"

namespace platform {
namespace {

std::error_code Errno() { return {errno, std::generic_category()}; }

// Descriptors held open at once: the files of a batch are started together,
// then waited for; a tree of any size goes in batches.
constexpr std::size_t kBatch = 256;

// The fsyncs of a batch, from several threads at once: on ext4 each fsync
// ends with a flush of the disk's cache, and flushes that wait together are
// done as one, where one after another they cost a few milliseconds each.
constexpr unsigned kFlushThreads = 16;

std::error_code FlushBatch(const std::vector<std::filesystem::path>& paths) {
  std::vector<Descriptor> open_files;
  open_files.reserve(paths.size());
  for (const auto& path : paths) {
    Descriptor fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return Errno();
    // Starts the writing without waiting (a directory has nothing to start).
    sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    open_files.push_back(std::move(fd));
  }
  std::atomic<std::size_t> next{0};
  std::mutex failure_lock;
  std::error_code failure;
  auto flush_some = [&] {
    for (std::size_t i = next++; i < open_files.size(); i = next++) {
      // Some file systems cannot flush a directory; that is no failure.
      if (fsync(open_files[i].get()) != 0 && errno != EINVAL) {
        const std::lock_guard<std::mutex> hold(failure_lock);
        if (!failure) failure = Errno();
      }
    }
  };
  std::vector<std::thread> helpers;
  {
    // The helpers take no interrupt signal: it stays for the interpreter's thread.
    const InterruptsOnThisThread held(InterruptsOnThisThread::Choice::kHeldBack);
    const std::size_t count = std::min<std::size_t>(kFlushThreads, open_files.size()) - 1;
    for (std::size_t i = 0; i < count && open_files.size() > 1; ++i) {
      try {
        helpers.emplace_back(flush_some);
      } catch (const std::system_error&) {
        break;  // no more threads: the ones there (and this one) do the rest
      }
    }
  }
  flush_some();
  for (std::thread& helper : helpers) helper.join();
  return failure;
}

}  // namespace

std::error_code FlushTree(const std::filesystem::path& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return Errno();
  // Files first, then the directories that name them, deepest last found.
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> directories;
  if (S_ISREG(st.st_mode)) files.push_back(path);
  if (S_ISDIR(st.st_mode)) {
    directories.push_back(path);
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(path, error);
    if (error) return error;
    for (; it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (error) return error;
      const std::filesystem::file_status status = it->symlink_status(error);
      if (error) return error;
      if (std::filesystem::is_regular_file(status)) files.push_back(it->path());
      if (std::filesystem::is_directory(status)) directories.push_back(it->path());
    }
    if (error) return error;
  }
  for (auto* group : {&files, &directories}) {
    for (std::size_t first = 0; first < group->size(); first += kBatch) {
      const std::size_t last = std::min(group->size(), first + kBatch);
      const std::vector<std::filesystem::path> batch(group->begin() + static_cast<long>(first),
                                                     group->begin() + static_cast<long>(last));
      if (std::error_code error = FlushBatch(batch)) return error;
    }
  }
  return {};
}

}  // namespace platform
