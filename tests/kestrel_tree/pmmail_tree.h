// The PMMail tree that the whole-tree conversion is tested on, built in a
// scratch directory, with what a correct conversion makes of it: two accounts,
// folders nested three deep below an account, a name pair that collides
// (INBOX.FLD and INBOX), a link to a directory, a folder with no messages of
// its own but a subfolder, a PMMail folder with none at all, directories with
// none that are left out, names with blanks, names Thunderbird would misread,
// *.MSG beside *.msg and *.Msg, and files that are not messages. Every message
// file has a known last-write time (UTC).
#ifndef TESTS_KESTREL_TREE_PMMAIL_TREE_H_
#define TESTS_KESTREL_TREE_PMMAIL_TREE_H_

#include <filesystem>
#include <string>
#include <vector>

namespace kestrel_tree_test {

// One folder of the converted tree.
struct ExpectedFolder {
  std::string source;       // its directory, relative to the tree's top ("" for the top)
  std::string thunderbird;  // its place below DEST, names joined by "/" ("" for DEST itself)
  int messages = 0;         // the *.msg files directly in `source`
};

struct PmmailTree {
  std::filesystem::path root;
  // Every folder the conversion must write, in the order of a depth-first walk
  // with the directories of each level in byte order of their names.
  std::vector<ExpectedFolder> folders;
  std::vector<std::string> links;  // links to directories, relative: named, not followed
  // Directories with no *.msg and no PMMail folder (*.FLD) anywhere below them.
  std::vector<std::string> left_out;
  // Renamings the program tells: the source directory, and the line that tells
  // it on the screen and in the report ("Renamed: ... (reason).").
  std::vector<std::pair<std::string, std::string>> renamed;
};

// Builds the tree in `root` (which must exist and be empty) and says what it holds.
PmmailTree BuildPmmailTree(const std::filesystem::path& root);

// A tree with a folder of every kind of name Thunderbird would not show as it
// is (found by trying them in Thunderbird 140 and 153): names it does not list
// (a "." or "#" at the start, a "~" or one of its own endings at the end, one
// of its own file names), names it reads from a file of its own and shows
// empty (a character it will not keep in a file name, a control character,
// bytes that are not UTF-8, a blank or "." at the end, more than 55
// characters), names it takes for one (letter case, beyond A to Z too), and
// folders without messages; one message in each folder that has any.
PmmailTree BuildNamingTree(const std::filesystem::path& root);

// Whether `entry` is a message file: a regular file named *.msg in any letter case.
bool IsMessageFile(const std::filesystem::directory_entry& entry);

}  // namespace kestrel_tree_test

#endif  // TESTS_KESTREL_TREE_PMMAIL_TREE_H_
