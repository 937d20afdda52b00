// What `ploverc --include PATH` adds to a container: each file, or every
// file below a folder, as two resources of the same id (1..n): its bytes
// (kind kIncludedFile) and its path as given (kind kIncludedFileName).
#ifndef TOOLS_INCLUDED_FILES_H_
#define TOOLS_INCLUDED_FILES_H_

#include <filesystem>
#include <string>
#include <vector>

#include "container/container_format.h"

namespace tools {

// Why the files could not be gathered.
enum class IncludeFailure {
  kNone,
  kUsage,       // a path that cannot be a name (absolute, ".."), one given twice, the output
  kUnreadable,  // a file that cannot be read, a link to a folder, a FIFO, too many or too large
};

// Appends the files of `paths` (each a file, or a folder taken whole, its
// files in byte order of their paths) to *resources, each under its path as
// given, in the form PlvIncludedFile finds it (host/included_files.h).
// `output` is the file being written, which cannot be one of them. Links to
// files are followed; links to folders are refused, as the same files could
// be taken twice or without end.
IncludeFailure GatherIncludedFiles(const std::vector<std::string>& paths,
                                   const std::filesystem::path& output,
                                   std::vector<container::Resource>* resources, std::string* error);

}  // namespace tools

#endif  // TOOLS_INCLUDED_FILES_H_
