// What a directory listing needs to know of one file, from a single look at
// it: the listing runs once per file of a folder of tens of thousands.
#ifndef PLATFORM_FILE_FACTS_H_
#define PLATFORM_FILE_FACTS_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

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
std::optional<FileFacts> ReadFileFacts(const std::string& path);
// The facts of the entry `path` itself, a symbolic link not followed; when
// it cannot be looked at, *error (if given) says why.
std::optional<FileFacts> ReadEntryFacts(const std::string& path, std::error_code* error = nullptr);

struct DirectoryName {
  std::string name;
  bool subdirectory = false;  // a directory itself, not a link to one
  // Neither a directory nor a link that may lead to one (a file, a FIFO ...),
  // as the listing says: a search for directories need not look at it.
  bool never_directory = false;
};

// The names in `directory` (not "." and ".."), in the order the file system
// gives them, as far as they can be read (*read_failure says why the listing
// ended early); an error only when the directory cannot be opened. Whether a
// name is a subdirectory comes from the listing itself where the file system
// says so, so that most names cost no look.
std::error_code ReadDirectoryNames(const std::string& directory, std::vector<DirectoryName>* names,
                                   std::error_code* read_failure);

}  // namespace platform

#endif  // PLATFORM_FILE_FACTS_H_
