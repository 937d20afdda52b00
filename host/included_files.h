// The files a program's container carries for it (ploverc --include): each
// known by the path it was packed under, and handed to the program as the
// name of a memory file that can never change, which the stream functions
// open like any other file.
#ifndef HOST_INCLUDED_FILES_H_
#define HOST_INCLUDED_FILES_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_range.h"

namespace host {

struct IncludedFile {
  std::string name;     // as NormalIncludedName gives it
  uint64_t offset = 0;  // its bytes in the container file
  uint64_t size = 0;
  platform::BytesCheck check;  // accepts the bytes when they are intact
};

// A path in the form included files are known by: "." parts, doubled and
// trailing slashes dropped ("./data//a.txt/" is "data/a.txt"). nullopt for
// an empty path, an absolute one, one with a ".." part or a '\0'.
std::optional<std::string> NormalIncludedName(std::string_view path);

// Where the files are: `list` gives them, read from `container_file` when
// the program first asks for one.
void ProvideIncludedFiles(std::string container_file,
                          std::function<std::vector<IncludedFile>()> list);

// What PlvIncludedFile(path) answers: the name of a read-only memory file
// holding the bytes of the file included under `path` (it begins with "/"),
// the same name each time; or an OS/2 error number: 2 when no file was
// included under that path, 23 (data error) when its bytes are damaged, 87
// for an empty path or one holding '00'x, 3 when no name can be made for it
// (no /proc), or the number of the system's reason when no memory file can
// be made (8 for no memory, 4 for too many open files).
std::string IncludedFileName(std::string_view path);

}  // namespace host

#endif  // HOST_INCLUDED_FILES_H_
