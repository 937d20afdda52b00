/*
 * Turns a library's directory into a list of names and back, and matches names with image ids. The
 * link is position alone: the name at index i belongs to image i + 1, so reordering the names
 * gives programs other ids.
 */
#include "container/program_directory.h"

#include <algorithm>

#include "container/container_format.h"
#include "platform/text.h"

namespace container {

std::vector<std::string> DirectoryNames(std::string_view directory) {
  std::vector<std::string> names;
  for (size_t at = 0; at + kDirectoryEntrySize <= directory.size(); at += kDirectoryEntrySize) {
    std::string_view entry = directory.substr(at, kDirectoryEntrySize);
    names.emplace_back(entry.substr(0, entry.find('\0')));
  }
  return names;
}

std::string EncodeDirectory(const std::vector<std::string>& names) {
  std::string directory;
  directory.reserve(names.size() * kDirectoryEntrySize);
  for (const std::string& name : names) {
    directory += name.substr(0, kMaxProgramNameLength);
    // "hello" is followed by 21 zeros to fill its 26 bytes.
    directory.append(kDirectoryEntrySize - std::min(name.size(), kMaxProgramNameLength), '\0');
  }
  return directory;
}

bool NamesEqual(std::string_view entry_name, std::string_view requested) {
  return platform::AsciiEqualFolded(entry_name, requested);
}

std::vector<uint16_t> ImagesNamed(const std::vector<std::string>& names,
                                  std::string_view requested) {
  std::vector<uint16_t> ids;
  // The last index let through is 65534, which gives id 65535; one more would wrap to 0 in the
  // cast.
  for (size_t entry = 0; entry < names.size() && entry < 0xFFFF; ++entry) {
    const auto id = static_cast<uint16_t>(entry + 1);
    if (NamesEqual(names[entry], requested)) ids.push_back(id);
  }
  return ids;
}

const std::string* NameOfImage(const std::vector<std::string>& names, uint16_t id) {
  // The pointer leads into `names` and lasts only as long as that vector is unchanged.
  return id >= 1 && id <= names.size() ? &names[id - 1] : nullptr;
}

}  // namespace container
