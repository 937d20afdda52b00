// make_pmmail_tree DIR: builds the fixture PMMail tree in DIR (created, or
// empty) for trying the whole-tree conversion by hand, and prints what a
// conversion makes of it: "source<TAB>place<TAB>messages" per folder.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tests/kestrel_tree/pmmail_tree.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::fprintf(stderr, "make_pmmail_tree: usage: make_pmmail_tree DIR\n");
    return 1;
  }
  const fs::path root = argv[1];
  std::error_code error;
  fs::create_directories(root, error);
  if (error || !fs::is_empty(root, error) || error) {
    std::fprintf(stderr, "make_pmmail_tree: %s must be an empty directory or not exist\n", argv[1]);
    return 1;
  }
  try {
    const kestrel_tree_test::PmmailTree tree = kestrel_tree_test::BuildPmmailTree(root);
    for (const auto& folder : tree.folders) {
      std::printf("%s\t%s\t%d\n", folder.source.c_str(), folder.thunderbird.c_str(),
                  folder.messages);
    }
  } catch (const fs::filesystem_error& e) {
    std::fprintf(stderr, "make_pmmail_tree: %s\n", e.what());
    return 1;
  }
  return 0;
}
