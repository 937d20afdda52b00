#include "platform/file_facts.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace platform {
namespace {

FileFacts FactsOf(const struct stat& st) {
  FileFacts facts;
  facts.directory = S_ISDIR(st.st_mode);
  facts.owner_writable = (st.st_mode & S_IWUSR) != 0;
  if (S_ISREG(st.st_mode)) facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.modified = std::chrono::sys_seconds(std::chrono::seconds(st.st_mtim.tv_sec));
  return facts;
}

}  // namespace

std::optional<FileFacts> ReadFileFacts(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FactsOf(st);
}

std::optional<FileFacts> ReadEntryFacts(const std::string& path, std::error_code* error) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (error != nullptr) *error = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  return FactsOf(st);
}

namespace {

struct DirectoryCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

std::error_code ReadDirectoryNames(const std::string& directory, std::vector<DirectoryName>* names,
                                   std::error_code* read_failure) {
  const std::unique_ptr<DIR, DirectoryCloser> dir(opendir(directory.c_str()));
  if (!dir) return {errno, std::generic_category()};
  while (true) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) *read_failure = std::error_code(errno, std::generic_category());
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    bool subdirectory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      // Some file systems do not say; then the entry is looked at.
      // (lstat by path: the launcher binds no fstatat, newer than its glibc baseline.)
      const std::string path = directory + '/' + name;
      struct stat st;
      subdirectory = lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    const bool never_directory =
        entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN;
    names->push_back({name, subdirectory, never_directory});
  }
  return {};
}

}  // namespace platform
