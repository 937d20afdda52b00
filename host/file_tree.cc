#include "host/file_tree.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/os2_error.h"
#include "platform/files.h"
#include "platform/text.h"

namespace host {
namespace {

namespace fs = std::filesystem;

int CodeFor(const std::error_code& error) {
  // The directory searched is what is missing, never a file.
  if (error == std::errc::no_such_file_or_directory) return kFileTreePathNotFound;
  return host::Os2ErrorFor(error);
}

// Notes the first failure of a search in *failure (while it is kFileTreeOk).
void NoteFailure(const std::error_code& error, int* failure) {
  if (*failure == kFileTreeOk) *failure = host::Os2ErrorFor(error);
}

std::optional<FileTreeEntry> ReadEntry(const std::string& path, const std::string& name,
                                       const FileTreeOptions& options, int* failure) {
  // A link that leads nowhere (or round in a loop) is still an entry of the
  // folder: it is listed with its own time and size 0, and whoever opens it
  // learns why it cannot be read. An entry that cannot be looked at at all
  // (a folder that may be listed but not searched) is a failure of the
  // search; one that went away meanwhile is simply not there.
  std::optional<platform::FileFacts> facts = platform::ReadFileFacts(path);
  std::error_code error;
  if (!facts) facts = platform::ReadEntryFacts(path, &error);
  if (!facts) {
    if (error != std::errc::no_such_file_or_directory) NoteFailure(error, failure);
    return std::nullopt;
  }
  FileTreeEntry entry;
  entry.path = path;
  entry.directory = facts->directory;
  entry.hidden = !name.empty() && name[0] == '.';
  entry.read_only = !facts->owner_writable;
  entry.size = facts->size;
  // A list of names shows no time, and working one out is half a look's cost.
  if (!options.names_only) entry.modified = platform::ToLocalTime(facts->modified);
  return entry;
}

// The first eight bytes of `name`, the first the highest, zeros after a
// shorter one: two names in byte order have their keys in the same order or
// equal ones (a name holds no zero byte).
std::uint64_t NameKey(std::string_view name) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const unsigned char byte = i < name.size() ? static_cast<unsigned char>(name[i]) : 0;
    key = key << 8 | byte;
  }
  return key;
}

// `name` in `directory`, which ends with a '/' only when it is the root.
std::string PathIn(const std::string& directory, const std::string& name) {
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path += directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// Lists one directory into *lines; with options.recurse, descends into its
// subdirectories (not into symbolic links to directories, which could loop).
// Returns the error of opening `directory` itself, having added nothing.
// Everything else that fails (reading the listing to its end, looking at an
// entry, a change) is passed over, what could be examined is listed, and the
// first failure sets *change_failure when it is still kFileTreeOk. Plain
// strings rather than paths: a search of a tree makes one of these per file,
// and a path takes itself apart into components each time it is made.
std::error_code ListDirectory(const std::string& directory, std::string_view name_pattern,
                              const FileTreeOptions& options, std::vector<std::string>* lines,
                              int* change_failure) {
  std::vector<platform::DirectoryName> names;
  std::error_code read_failure;
  if (std::error_code error = platform::ReadDirectoryNames(directory, &names, &read_failure)) {
    return error;
  }
  if (read_failure) NoteFailure(read_failure, change_failure);
  // In name order; the entries stay where they are and only pointers to them
  // move (an entry is a string and its facts, a pointer is cheaper to swap).
  // Each goes with its first eight bytes as one number, which orders most
  // pairs by itself: comparing the names is left to those that share them.
  struct Sortable {
    std::uint64_t key;
    const platform::DirectoryName* listed;
  };
  std::vector<Sortable> sorted;
  sorted.reserve(names.size());
  for (const platform::DirectoryName& listed : names) {
    sorted.push_back({NameKey(listed.name), &listed});
  }
  std::sort(sorted.begin(), sorted.end(), [](const Sortable& a, const Sortable& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.listed->name < b.listed->name;
  });
  for (const Sortable& sortable : sorted) {
    const platform::DirectoryName& listed = *sortable.listed;
    if (!WildcardMatch(name_pattern, listed.name)) continue;
    // A search for directories only passes the rest of a folder by without a look.
    if (!options.files && listed.never_directory) continue;
    const std::string path = PathIn(directory, listed.name);
    auto entry = ReadEntry(path, listed.name, options, change_failure);
    if (!entry) continue;
    if (entry->directory ? !options.directories : !options.files) continue;
    if (options.target && !options.target->Matches(AttributesOf(*entry))) continue;
    if (options.change) {
      const int code = options.change->ApplyReadOnly(path);
      if (code != kFileTreeOk && *change_failure == kFileTreeOk) *change_failure = code;
      int ignored = kFileTreeOk;
      if (auto changed = ReadEntry(path, listed.name, options, &ignored)) entry = changed;
    }
    lines->push_back(FormatFileTreeLine(*entry, options));
  }
  if (options.recurse) {
    for (const Sortable& sortable : sorted) {
      const platform::DirectoryName& listed = *sortable.listed;
      if (listed.subdirectory) {
        // One that cannot be opened is listed already; its search is its own.
        ListDirectory(PathIn(directory, listed.name), name_pattern, options, lines, change_failure);
      }
    }
  }
  return {};
}

// The part of a listing line before its path, made in place: a search of a
// large folder makes one line per file, and formatting them with snprintf,
// or appending to a string piece by piece, cost more than finding and
// reading them.
class LineHead {
 public:
  void Put(char c) { text_[size_++] = c; }
  void Put(std::string_view piece) {
    std::memcpy(text_.data() + size_, piece.data(), piece.size());
    size_ += piece.size();
  }
  // `value` in decimal, padded on the left with `pad` to `width` characters
  // (never cut); a negative value as its digits with a '-' before.
  void Number(long long value, std::size_t width, char pad) {
    char digits[24];
    std::size_t start = sizeof digits;
    const bool negative = value < 0;
    unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value)
                                       : static_cast<unsigned long long>(value);
    do {
      digits[--start] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    if (negative) digits[--start] = '-';
    for (std::size_t length = sizeof digits - start; length < width; ++length) Put(pad);
    Put(std::string_view(digits + start, sizeof digits - start));
  }
  std::string_view text() const { return std::string_view(text_.data(), size_); }

 private:
  // Six numbers of at most 20 digits, a sign and a padding of at most 10
  // each, and the 17 characters between them.
  std::array<char, 6 * 31 + 17> text_;
  std::size_t size_ = 0;
};

}  // namespace

std::optional<FileTreeOptions> ParseFileTreeOptions(std::string_view letters) {
  FileTreeOptions options;
  bool files = false;
  bool directories = false;
  for (char c : letters) {
    switch (platform::AsciiUpper(c)) {
      case 'F':
        files = true;
        break;
      case 'D':
        directories = true;
        break;
      case 'B':
        files = directories = true;
        break;
      case 'S':
        options.recurse = true;
        break;
      case 'O':
        options.names_only = true;
        break;
      case 'T':  // L wins, in whatever order the two come
        if (options.layout != FileTreeOptions::Layout::kLong) {
          options.layout = FileTreeOptions::Layout::kTimeStamp;
        }
        break;
      case 'L':
        options.layout = FileTreeOptions::Layout::kLong;
        break;
      default:
        return std::nullopt;
    }
  }
  if (files || directories) {
    options.files = files;
    options.directories = directories;
  }
  return options;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Greedy matching with one remembered star: linear in practice, no recursion.
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || platform::AsciiUpper(pattern[p]) ==
                                                               platform::AsciiUpper(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

host::FileAttributes AttributesOf(const FileTreeEntry& entry) {
  host::FileAttributes attributes;
  attributes.archive = !entry.directory;
  attributes.directory = entry.directory;
  attributes.hidden = entry.hidden;
  attributes.read_only = entry.read_only;
  return attributes;
}

std::string AttributeWord(const FileTreeEntry& entry) {
  return std::string{entry.directory ? '-' : 'A', entry.directory ? 'D' : '-',
                     entry.hidden ? 'H' : '-', entry.read_only ? 'R' : '-', '-'};
}

std::string FormatFileTreeLine(const FileTreeEntry& entry, const FileTreeOptions& options) {
  if (options.names_only) return entry.path;
  const platform::LocalTime& t = entry.modified;
  LineHead line;
  switch (options.layout) {
    case FileTreeOptions::Layout::kDefault: {
      const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
      line.Number(t.month, 2, ' ');
      line.Put('/');
      line.Number(t.day, 2, '0');
      line.Put('/');
      line.Number(t.year % 100, 2, '0');
      line.Put("  ");
      line.Number(hour12, 2, ' ');
      line.Put(':');
      line.Number(t.minute, 2, '0');
      line.Put(t.hour < 12 ? 'a' : 'p');
      break;
    }
    case FileTreeOptions::Layout::kTimeStamp:
      for (const int part : {t.year % 100, t.month, t.day, t.hour}) {
        line.Number(part, 2, '0');
        line.Put('/');
      }
      line.Number(t.minute, 2, '0');
      break;
    case FileTreeOptions::Layout::kLong:
      line.Number(t.year, 4, '0');
      line.Put('-');
      line.Number(t.month, 2, '0');
      line.Put('-');
      line.Number(t.day, 2, '0');
      line.Put(' ');
      line.Number(t.hour, 2, '0');
      line.Put(':');
      line.Number(t.minute, 2, '0');
      line.Put(':');
      line.Number(t.second, 2, '0');
      break;
  }
  line.Put("  ");
  line.Number(static_cast<long long>(entry.size), 10, ' ');
  line.Put("  ");
  line.Put(AttributeWord(entry));
  line.Put("  ");
  std::string whole;
  whole.reserve(line.text().size() + entry.path.size());
  whole += line.text();
  whole += entry.path;
  return whole;
}

int ListFileTree(std::string_view pattern, const FileTreeOptions& options,
                 std::vector<std::string>* lines) {
  std::string_view directory_part;
  std::string_view name_pattern = pattern;
  if (size_t slash = pattern.rfind('/'); slash != std::string_view::npos) {
    directory_part = pattern.substr(0, slash + 1);
    name_pattern = pattern.substr(slash + 1);
  }
  if (name_pattern.empty()) name_pattern = "*";
  std::error_code error;
  fs::path directory = directory_part.empty() ? fs::current_path(error)
                                              : fs::absolute(fs::path(directory_part), error);
  if (error) return CodeFor(error);
  directory = directory.lexically_normal();
  int change_failure = kFileTreeOk;
  error = ListDirectory(directory.string(), name_pattern, options, lines, &change_failure);
  return error ? CodeFor(error) : change_failure;
}

}  // namespace host
