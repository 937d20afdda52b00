// What a directory listing needs to know of one file, from a single look at
// it: the listing runs once per file of a folder of tens of thousands.
#ifndef PLATFORM_FILE_FACTS_H_
#define PLATFORM_FILE_FACTS_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace platform {

struct FileFacts {
  bool directory = false;
  bool owner_writable = false;
  std::uint64_t size = 0;  // bytes; 0 for anything but a regular file
  // Whole seconds: a nanosecond clock would overflow after 2262.
  std::chrono::sys_seconds modified;
};

// The facts of `path`, following symbolic links; nothing when it cannot be
// looked at (gone, a dangling link, no permission to search its folder).
std::optional<FileFacts> ReadFileFacts(const std::filesystem::path& path);
// The facts of the entry `path` itself, a symbolic link not followed; when
// it cannot be looked at, *error (if given) says why.
std::optional<FileFacts> ReadEntryFacts(const std::filesystem::path& path,
                                        std::error_code* error = nullptr);

}  // namespace platform

#endif  // PLATFORM_FILE_FACTS_H_
