#include "platform/file_facts.h"

#include <sys/stat.h>

namespace platform {

std::optional<FileFacts> ReadFileFacts(const std::filesystem::path& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  FileFacts facts;
  facts.directory = S_ISDIR(st.st_mode);
  facts.owner_writable = (st.st_mode & S_IWUSR) != 0;
  if (S_ISREG(st.st_mode)) facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.modified = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return facts;
}

}  // namespace platform
