// What ploverc was asked to do, from its command line.
#ifndef TOOLS_COMMAND_LINE_H_
#define TOOLS_COMMAND_LINE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct LibraryProgram {
  std::string name;
  std::string file;
};

struct RawResource {
  uint16_t id = 0;
  std::string file;
};

struct Options {
  enum class Mode { kHelp, kVersion, kList, kSingle, kLibrary, kResources };
  Mode mode = Mode::kHelp;
  std::string output;           // -o
  std::string launcher;         // --launcher; empty: the plover beside ploverc
  std::string list_file;        // --list
  std::string program;          // single-program mode
  std::string help_text;        // --help-text, library mode only
  bool keep_source = false;     // --keep-source: each program's source beside its image
  bool self_contained = false;  // --self-contained or --runtime
  std::string runtime;          // --runtime; empty: the system's libraries
  std::vector<LibraryProgram> programs;
  std::vector<RawResource> resources;
  std::vector<std::string> includes;  // --include, in the order given
};

// Parses the arguments after the program name. On a usage error returns
// nullopt and says what is wrong in *error.
std::optional<Options> ParseCommandLine(const std::vector<std::string>& args, std::string* error);

extern const char kUsage[];

}  // namespace tools

#endif  // TOOLS_COMMAND_LINE_H_
