#include "tests/kestrel_tree/pmmail_tree.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace kestrel_tree_test {
namespace {

namespace fs = std::filesystem;

struct Folder {
  const char* source;
  const char* thunderbird;
  int messages;
  const char* extension;  // of its message files: the letter case varies
};

// Depth-first, each level in byte order of the directory names: the order the
// conversion walks in, and so the order of "-2" among colliding names.
constexpr Folder kFolders[] = {
    {"", "", 1, ".MSG"},
    {"MAIN.ACT", "MAIN", 0, ""},
    {"MAIN.ACT/.Junk.FLD", "MAIN/_.Junk", 1, ".MSG"},
    {"MAIN.ACT/Archive.FLD", "MAIN/Archive", 0, ""},
    {"MAIN.ACT/Archive.FLD/Old Mail.FLD", "MAIN/Archive/Old Mail", 1, ".msg"},
    {"MAIN.ACT/Backup.sbd", "MAIN/Backup.sbd_", 1, ".MSG"},
    {"MAIN.ACT/INBOX", "MAIN/INBOX", 1, ".msg"},
    {"MAIN.ACT/INBOX.FLD", "MAIN/INBOX-2", 3, ".MSG"},
    {"MAIN.ACT/INBOX.FLD/Projects.FLD", "MAIN/INBOX-2/Projects", 1, ".MSG"},
    {"MAIN.ACT/INBOX.FLD/Projects.FLD/2004 Reports.FLD", "MAIN/INBOX-2/Projects/2004 Reports", 2,
     ".msg"},
    {"MAIN.ACT/SENT.FLD", "MAIN/SENT", 2, ".MSG"},
    {"second.act", "second", 0, ""},
    {"second.act/Inbox.fld", "second/Inbox", 2, ".msg"},
    {"second.act/My Folder.FLD", "second/My Folder", 1, ".MSG"},
    {"second.act/Sent.FLD", "second/Sent", 1, ".Msg"},
};

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Message k of the tree: known headers and date, CR LF or LF line ends in
// turn, and in every third one body lines that the mailbox must escape.
std::string Message(int k, const std::string& folder) {
  const char* end = k % 2 == 0 ? "\n" : "\r\n";
  char date[64];
  std::snprintf(date, sizeof date, "Date: Mon, 5 Jan 2004 %02d:%02d:00 +0000", 8 + k / 60, k % 60);
  std::string text;
  for (const std::string& line :
       {std::string("From: Sender ") + std::to_string(k) + " <sender" + std::to_string(k) +
            "@example.org>",
        std::string("To: someone@example.org"),
        "Subject: Message " + std::to_string(k) + " in " + (folder.empty() ? "the top" : folder),
        std::string(date), std::string(""), "Body of message " + std::to_string(k) + "."}) {
    text += line + end;
  }
  if (k % 3 == 0) text += std::string("From the start of a line.") + end + ">From quoted." + end;
  return text;
}

}  // namespace

PmmailTree BuildPmmailTree(const fs::path& root) {
  using namespace std::chrono;
  PmmailTree tree;
  tree.root = root;
  int k = 0;
  for (const Folder& folder : kFolders) {
    const fs::path dir = root / folder.source;
    fs::create_directories(dir);
    for (int i = 1; i <= folder.messages; ++i) {
      ++k;
      char name[16];
      std::snprintf(name, sizeof name, "%08d", i);
      const fs::path file = dir / (std::string(name) + folder.extension);
      WriteFile(file, Message(k, folder.thunderbird));
      // Last written at 08:00 UTC plus k minutes on 5 January 2004, as its Date: says.
      const auto when = sys_days{year{2004} / 1 / 5} + hours{8} + minutes{k};
      fs::last_write_time(file,
                          file_clock::from_sys(time_point_cast<system_clock::duration>(when)));
    }
    tree.folders.push_back({folder.source, folder.thunderbird, folder.messages});
  }
  // Files that are not messages, where PMMail keeps them.
  WriteFile(root / "PMMAIL.INI", "[PMMail]\r\n");
  WriteFile(root / "MAIN.ACT/ACCT.INI", "[Account]\r\n");
  WriteFile(root / "MAIN.ACT/INBOX.FLD/FOLDER.INI", "[Folder]\r\n");
  WriteFile(root / "TOOLS/README.TXT", "not mail\r\n");
  WriteFile(root / "MAIN.ACT/INBOX.FLD/converted.msgs", "");  // a name like *.msg, not one
  fs::create_directories(root / "MAIN.ACT/Empty.FLD");
  tree.left_out = {"MAIN.ACT/Empty.FLD", "TOOLS"};
  fs::create_directory_symlink("../second.act/Sent.FLD", root / "MAIN.ACT/Linked");
  tree.links = {"MAIN.ACT/Linked"};
  tree.renamed = {{"MAIN.ACT/.Junk.FLD", "_.Junk"},
                  {"MAIN.ACT/Backup.sbd", "Backup.sbd_"},
                  {"MAIN.ACT/INBOX.FLD", "INBOX-2"}};
  return tree;
}

bool IsMessageFile(const std::filesystem::directory_entry& entry) {
  std::string extension = entry.path().extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return extension == ".msg" && entry.is_regular_file();
}

}  // namespace kestrel_tree_test
