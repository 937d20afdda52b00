#include "platform/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.h"

namespace platform {
namespace {

std::string Describe(const std::filesystem::path& path, const char* what) {
  return path.string() + ": " + what + ": " + LastErrorText();
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ReadWholeFile(const std::filesystem::path& path, std::string* bytes, std::string* error) {
  // Not blocking, so that a FIFO without a writer is refused instead of waited for.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = Describe(path, "cannot open");
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    *error = path.string() + (S_ISDIR(info.st_mode) ? ": is a directory" : ": not a regular file");
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  bytes->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = Describe(path, "cannot read");
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool ReplaceFileAtomically(const std::filesystem::path& path, const std::string& bytes,
                           bool executable, std::string* error) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::string temp = (folder / ('.' + path.filename().string()).append(".XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    *error = Describe(folder, "cannot create a file in");
    return false;
  }
  auto fail = [&](const char* what) {
    *error = Describe(path, what);
    close(fd);
    unlink(temp.c_str());
    return false;
  };
  if (!WriteAll(fd, bytes)) return fail("cannot write");
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, (executable ? 0777 : 0666) & ~mask) != 0) return fail("cannot set the mode of");
  if (fsync(fd) != 0) return fail("cannot write");
  if (close(fd) != 0) {
    *error = Describe(path, "cannot write");
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    *error = Describe(path, "cannot replace");
    unlink(temp.c_str());
    return false;
  }
  return true;
}

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (!fd_.valid()) {
    open_error_ = errno;
    return;
  }
  struct stat info {};
  if (fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    open_error_ = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    fd_.Reset();
    return;
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
}

bool ReadOnlyFile::ReadAt(std::uint64_t offset, std::size_t length, char* out) const {
  if (!fd_.valid() || offset > size_ || length > size_ - offset) return false;
  while (length > 0) {
    const ssize_t n = pread(fd_.get(), out, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace platform
