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
    {"MAIN.ACT/Empty.FLD", "MAIN/Empty", 0, ""},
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
  fs::create_directories(root / "empty.act/Nothing here");
  tree.left_out = {"TOOLS", "empty.act"};
  fs::create_directory_symlink("../second.act/Sent.FLD", root / "MAIN.ACT/Linked");
  tree.links = {"MAIN.ACT/Linked"};
  tree.renamed = {{"MAIN.ACT/.Junk.FLD",
                   "Renamed: \"MAIN.ACT/.Junk.FLD\" becomes folder \"_.Junk\" "
                   "(Thunderbird hides names beginning with \".\")."},
                  {"MAIN.ACT/Backup.sbd",
                   "Renamed: \"MAIN.ACT/Backup.sbd\" becomes folder \"Backup.sbd_\" "
                   "(Thunderbird hides names ending in \".sbd\")."},
                  {"MAIN.ACT/INBOX.FLD",
                   "Renamed: \"MAIN.ACT/INBOX.FLD\" becomes folder \"INBOX-2\" "
                   "(Thunderbird takes it for \"INBOX\")."}};
  return tree;
}

PmmailTree BuildNamingTree(const fs::path& root) {
  struct Naming {
    std::string source;
    std::string thunderbird;
    int messages;
    std::string reason;      // "" when the name is kept
    std::string shown = {};  // how the renaming shows `source`, when not as it is
  };
  // In byte order of the directories, the order of "-2" among names taken for one.
  const Naming kNamings[] = {
      {"", "", 0, ""},
      {"#Work.FLD", "_Work", 1, "Thunderbird cannot keep \"#\""},
      {".Junk.FLD", "_.Junk", 1, "Thunderbird hides names beginning with \".\""},
      {"Acct.ACT", "Acct", 0, ""},
      {"Acct.ACT/Drafts.FLD", "Acct/Drafts", 0, ""},
      {"Archive of the long names HPFS allowed, cut at a blank and on.FLD",
       "Archive of the long names HPFS allowed, cut at a blank_", 1,
       "Thunderbird keeps at most 55 characters"},
      {"Backup~.FLD", "Backup~_", 1, "Thunderbird hides names ending in \"~\""},
      // Not UTF-8: from OS/2's code page 850, shown with the byte's number.
      {"B\x81ro.FLD", "B\xC3\xBCro", 1, "decoded from code page 850", "B<81>ro.FLD"},
      {"Dots....FLD", "Dots..._", 1, "Thunderbird cannot keep \".\" at the end"},
      {"Empty.FLD", "Empty", 0, ""},
      {"E\xCC\x81t\xC3\xA9.FLD", "E\xCC\x81t\xC3\xA9", 1, ""},  // Été with a combining accent
      {"Gesch\x84"
       "ftlich.FLD",
       "Gesch\xC3\xA4"
       "ftlich",
       1, "decoded from code page 850", "Gesch<84>ftlich.FLD"},
      {"Long folder name as HPFS allowed it, far beyond what Thunderbird keeps.FLD",
       "Long folder name as HPFS allowed it, far beyond what Th", 1,
       "Thunderbird keeps at most 55 characters"},
      {"Long folder name as HPFS allowed it, far beyond what Thunderbird shows.FLD",
       "Long folder name as HPFS allowed it, far beyond what -2", 1,
       "Thunderbird keeps at most 55 characters"},
      {"Mail.msf", "Mail.msf_", 1, "Thunderbird hides names ending in \".msf\""},
      {"Notes .FLD", "Notes _", 1, "Thunderbird cannot keep a blank at the end"},
      {"Outer.FLD", "Outer", 0, ""},
      {"Outer.FLD/Inner.FLD", "Outer/Inner", 0, ""},
      {"Tab\tName.FLD", "Tab_Name", 1, "Thunderbird cannot keep a control character"},
      {"What?", "What_", 1, "Thunderbird cannot keep \"?\""},
      {"a*b", "a_b", 1, "Thunderbird cannot keep \"*\""},
      {"a*b/inner.FLD", "a_b/inner", 1, ""},
      {"feeditems_error1", "_feeditems_error1", 1, "Thunderbird hides \"feeditems_error1\""},
      {"filters.js", "filters.js_", 1, "Thunderbird hides \"filters.js\""},
      {"x.snm", "x.snm_", 1, "Thunderbird hides names ending in \".snm\""},
      {"x\xC2\x85y.FLD", "x_y", 1, "Thunderbird cannot keep a control character"},  // U+0085
      {"\xC3\x84rger.FLD", "\xC3\x84rger", 1, ""},                                  // Ärger
      {"\xC3\x89t\xC3\xA9.FLD", "\xC3\x89t\xC3\xA9", 1, ""},                        // Été
      {"\xC3\xA4rger.FLD", "\xC3\xA4rger-2", 1, "Thunderbird takes it for \"\xC3\x84rger\""},
      {"\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC"
       "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC"
       "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC.FLD",
       "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC"
       "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC"
       "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC",
       1, ""},                                      // 30 characters in 60 bytes: short enough
      {"\xCE\xA3IGMA.FLD", "\xCE\xA3IGMA", 1, ""},  // ΣIGMA
      {"\xCF\x83igma.FLD", "\xCF\x83igma-2", 1, "Thunderbird takes it for \"\xCE\xA3IGMA\""},
  };
  PmmailTree tree;
  tree.root = root;
  int k = 0;
  for (const Naming& naming : kNamings) {
    const fs::path dir = root / naming.source;
    fs::create_directories(dir);
    for (int i = 1; i <= naming.messages; ++i) {
      WriteFile(dir / ("0000000" + std::to_string(i) + ".MSG"), Message(++k, naming.thunderbird));
    }
    tree.folders.push_back({naming.source, naming.thunderbird, naming.messages});
    if (!naming.reason.empty()) {
      // Shown with its control characters as "?".
      std::string shown = naming.shown.empty() ? naming.source : naming.shown;
      std::replace_if(
          shown.begin(), shown.end(), [](char c) { return c >= 0 && (c < 0x20 || c == 0x7F); },
          '?');
      tree.renamed.emplace_back(
          naming.source, "Renamed: \"" + shown + "\" becomes folder \"" +
                             naming.thunderbird.substr(naming.thunderbird.rfind('/') + 1) + "\" (" +
                             naming.reason + ").");
    }
  }
  fs::create_directories(root / "Stuff/More stuff");
  fs::create_directories(root / "Other.ACT");
  tree.left_out = {"Stuff", "Other.ACT"};
  return tree;
}

bool IsMessageFile(const std::filesystem::directory_entry& entry) {
  std::string extension = entry.path().extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return extension == ".msg" && entry.is_regular_file();
}

}  // namespace kestrel_tree_test
