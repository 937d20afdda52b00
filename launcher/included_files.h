// The files a container carries for its programs (ploverc --include), as the
// host's PlvIncludedFile finds them.
#ifndef LAUNCHER_INCLUDED_FILES_H_
#define LAUNCHER_INCLUDED_FILES_H_

#include <vector>

#include "container/container.h"
#include "host/included_files.h"

namespace launcher {

// Every included file whose name resource is intact, with a check of its
// bytes against their checksum; a file whose name is damaged cannot be asked
// for and is left out. The checks hold only the checksums, so the files
// outlive `container`.
std::vector<host::IncludedFile> IncludedFilesOf(const container::Container& container);

}  // namespace launcher

#endif  // LAUNCHER_INCLUDED_FILES_H_
