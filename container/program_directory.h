// The program directory of a library (resource 999): one entry of
// kDirectoryEntrySize bytes per program, in the order of the images, each
// beginning with the program's name and a terminating zero; and how a name
// typed on the command line is matched against an entry's.
#ifndef CONTAINER_PROGRAM_DIRECTORY_H_
#define CONTAINER_PROGRAM_DIRECTORY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace container {

// The names of a directory, in directory order: one per whole entry; bytes
// at the end that fill no whole entry are ignored. A name ends at its
// entry's first zero byte; an entry without one has the name of its whole
// width, never more.
std::vector<std::string> DirectoryNames(std::string_view directory);

// The directory holding `names` in that order, each name followed by zeros
// up to the entry's size. REQUIRES: every name is at most
// kMaxProgramNameLength bytes and holds no zero byte.
std::string EncodeDirectory(const std::vector<std::string>& names);

// The lookup's comparison of a directory entry's name with a requested name:
// equal when both have the same length and every pair of bytes is equal after
// folding A-Z to a-z. No other byte is folded, whatever the code page.
bool NamesEqual(std::string_view entry_name, std::string_view requested);

// The ids of the images whose entries in `names` are named `requested`
// (NamesEqual), in directory order: the entry at index i names image i + 1,
// and an entry past the last id (65535) names none. How the launcher and a
// library's calls find a program by its name.
std::vector<uint16_t> ImagesNamed(const std::vector<std::string>& names,
                                  std::string_view requested);

// The name `names` gives image `id`; nullptr when no entry names it.
const std::string* NameOfImage(const std::vector<std::string>& names, uint16_t id);

}  // namespace container

#endif  // CONTAINER_PROGRAM_DIRECTORY_H_
