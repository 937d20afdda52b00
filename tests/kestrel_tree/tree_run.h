// What the whole-tree tests share: running kestrel-tree and kestrel, where a
// folder's mailbox lies in the Local Folders layout, and a listing of a tree
// that shows any write in it.
#ifndef TESTS_KESTREL_TREE_TREE_RUN_H_
#define TESTS_KESTREL_TREE_TREE_RUN_H_

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace kestrel_tree_test {

std::filesystem::path KestrelTreePath();

// Runs kestrel-tree in `source` with the arguments given, without a terminal,
// in UTC, with `home` as its home directory (where its report goes), and a
// limit on the size of the files it writes (0: none).
testing_support::ProcessResult RunKestrelTree(const std::filesystem::path& source,
                                              const std::vector<std::string>& args,
                                              const std::filesystem::path& home,
                                              long long file_size_limit = 0);

// What kestrel writes when run in a copy of `folder` (its *.msg files, with
// their times) made in the empty directory `work`.
struct KestrelOutput {
  int exit_code = -1;
  std::string mailbox;  // converted.msgs
  std::string list;     // converted.files
};
KestrelOutput RunKestrelOnCopy(const std::filesystem::path& folder,
                               const std::filesystem::path& work);

// "MAIN/INBOX-2" below DEST "PMMail" is the mbox file PMMail.sbd/MAIN.sbd/INBOX-2.
std::filesystem::path MboxPath(const std::filesystem::path& dest, const std::string& place);

// One line per entry at or below `root` (links not followed), in byte order of
// the paths: the path, its type, size, permissions and last-write time in
// nanoseconds; a directory's time changes with any entry made or removed in it.
std::string Listing(const std::filesystem::path& root);

}  // namespace kestrel_tree_test

#endif  // TESTS_KESTREL_TREE_TREE_RUN_H_
