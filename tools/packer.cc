#include "tools/packer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "launcher/container.h"

namespace tools {
namespace {

std::string Describe(const std::filesystem::path& path, const char* what) {
  return path.string() + ": " + what + ": " + std::strerror(errno);
}

}  // namespace

std::string BuildDirectory(const std::vector<std::string>& names) {
  std::string directory;
  for (const std::string& name : names) {
    std::string entry = name;
    entry.resize(launcher::kDirectoryEntrySize, '\0');
    directory += entry;
  }
  return directory;
}

std::string LauncherImage(std::string launcher_file_bytes) {
  const uint64_t image_size = launcher::Container::FromBytes(launcher_file_bytes).payload_start();
  launcher_file_bytes.resize(image_size);
  return launcher_file_bytes;
}

std::string BuildContainerFile(const std::string& launcher_file_bytes,
                               const std::vector<launcher::Resource>& resources) {
  return LauncherImage(launcher_file_bytes) + launcher::EncodePayload(resources);
}

bool ReadWholeFile(const std::filesystem::path& path, std::string* bytes, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = Describe(path, "cannot open");
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    *error = path.string() + ": is a directory";
    return false;
  }
  bytes->clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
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

bool WriteExecutableAtomically(const std::filesystem::path& path, const std::string& bytes,
                               std::string* error) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  int fd = mkstemp(temp.data());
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
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write");
    written += static_cast<size_t>(n);
  }
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0777 & ~mask) != 0) return fail("cannot set the mode of");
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

}  // namespace tools
