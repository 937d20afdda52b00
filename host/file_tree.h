// The plain C++ behind SysFileTree: options, name matching, the line layout
// and the directory search. The REXX-facing handlers are in
// package_rexxutil.cc.
#ifndef HOST_FILE_TREE_H_
#define HOST_FILE_TREE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_attributes.h"
#include "platform/local_time.h"

namespace host {

struct FileTreeOptions {
  enum class Layout {
    kDefault,    // m/dd/yy  h:mma  size  attributes  path
    kTimeStamp,  // yy/mm/dd/hh/mm  size  attributes  path       (option T)
    kLong,       // yyyy-mm-dd hh:mm:ss  size  attributes  path  (option L)
  };
  bool files = true;        // F alone: files only
  bool directories = true;  // D alone: directories only; B (or neither): both
  bool recurse = false;     // S: search the subdirectories too
  bool names_only = false;  // O: only the full path
  Layout layout = Layout::kDefault;
  std::optional<host::AttributeMask> target;  // only the entries that match it
  std::optional<host::AttributeMask> change;  // the read-only attribute to give each match
};

// Reads the option letters F, D, B, S, O, T and L in either case. F and D
// together mean both. nullopt when another character appears.
std::optional<FileTreeOptions> ParseFileTreeOptions(std::string_view letters);

// True when `name` matches `pattern`, where `*` stands for any run of
// characters and `?` for any one; letters A to Z match in either case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

struct FileTreeEntry {
  std::string path;  // full path
  platform::LocalTime modified;
  std::uint64_t size = 0;
  bool directory = false;
  bool hidden = false;     // the name starts with "."
  bool read_only = false;  // the owner may not write it
};

// The five attribute letters A D H R S, or a dash for each one not set.
// A marks every entry that is not a directory; S is never set.
std::string AttributeWord(const FileTreeEntry& entry);

// One result line, for example " 1/05/04  9:40p         812  A----  /mail/ABCDEFG.MSG".
std::string FormatFileTreeLine(const FileTreeEntry& entry, const FileTreeOptions& options);

// The attributes of an entry as the target mask sees them.
host::FileAttributes AttributesOf(const FileTreeEntry& entry);

// Result codes of ListFileTree besides the other OS/2 numbers (host/os2_error.h).
inline constexpr int kFileTreeOk = 0;
inline constexpr int kFileTreePathNotFound = 3;
inline constexpr int kFileTreeAccessDenied = 5;

// Searches the directory part of `pattern` (the current directory when it has
// none) for names that match its last part, and appends one line per match to
// *lines: within each directory in byte order of the names, each
// subdirectory's own matches (option S) after those of its parent. A file that
// cannot be read is still listed, and so is a symbolic link that leads nowhere
// (with its own time, size 0); an entry that cannot be looked at at all is
// not. Returns kFileTreeOk, or the OS/2 number of the failure when the
// directory cannot be read (kFileTreePathNotFound when it is not there),
// leaving *lines untouched. With options.change, each match is changed
// before its line is made; a change that fails leaves that entry as it was,
// and the number of the first such failure is returned with every line in
// place.
int ListFileTree(std::string_view pattern, const FileTreeOptions& options,
                 std::vector<std::string>* lines);

}  // namespace host

#endif  // HOST_FILE_TREE_H_
