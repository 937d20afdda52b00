#include "platform/file_facts.h"

#include <sys/stat.h>

#include <cerrno>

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

std::optional<FileFacts> ReadFileFacts(const std::filesystem::path& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FactsOf(st);
}

std::optional<FileFacts> ReadEntryFacts(const std::filesystem::path& path, std::error_code* error) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (error != nullptr) *error = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  return FactsOf(st);
}

}  // namespace platform
