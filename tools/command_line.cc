#include "tools/command_line.h"

#include <set>
#include <string_view>

#include "container/container_format.h"
#include "container/program_directory.h"
#include "platform/text.h"

namespace tools {

const char kUsage[] =
    "usage: ploverc -o OUT [PACKING] [--keep-source] PROGRAM.rexx\n"
    "       ploverc -o OUT [PACKING] [--keep-source] --library [--help-text FILE]\n"
    "               NAME=PROGRAM.rexx ...\n"
    "       ploverc -o OUT [PACKING] --resource ID=FILE ...\n"
    "       ploverc --list EXE\n"
    "       ploverc --help | --version\n"
    "\n"
    "Packs tokenised REXX programs into a copy of the plover launcher.\n"
    "  -o OUT             the container to write (replaced whole)\n"
    "  PROGRAM.rexx       single-program container: image 1 is the program\n"
    "  --library          a library: images 1..n in the order given, with a\n"
    "                     program directory; NAME at most 25 bytes, no blanks,\n"
    "                     each name different in any letter case\n"
    "  --help-text FILE   the library's help text, shown when it runs without argument\n"
    "  --resource         raw resources: ID (0..65535) holds the bytes of FILE\n"
    "  --keep-source      keep each program's source beside its image, so that error\n"
    "                     messages, TRACE and SOURCELINE show its text\n"
    "PACKING:\n"
    "  --launcher FILE    the launcher to copy (default: plover beside ploverc)\n"
    "  --self-contained   carry the REXX interpreter and its RexxUtil too, so that\n"
    "                     OUT runs where only the C library is installed\n"
    "  --runtime DIR      take those libraries from DIR (default: the system's,\n"
    "                     from its Debian packages); implies --self-contained\n"
    "  --include PATH     carry the file PATH (a relative path, no ..), or every file\n"
    "                     below the folder PATH, for the programs to read through\n"
    "                     PlvIncludedFile(PATH); may be given many times\n"
    "  --list EXE         prints \"ID SIZE\" for each resource of EXE\n";

namespace {

bool ParseId(const std::string& text, uint16_t* id) {
  if (text.size() > 5) return false;
  const auto value = platform::ParseDecimal(text, 0, 0xFFFF);
  if (!value) return false;
  *id = static_cast<uint16_t>(*value);
  return true;
}

// The command line as given, before it is checked as a whole.
struct Given {
  Options options;
  bool help = false;
  bool version = false;
  bool library = false;
  bool resource = false;
  std::set<std::string> once;  // the options that take a file, each at most once
  std::vector<std::string> operands;

  bool Has(const std::string& option) const { return once.contains(option); }
};

enum class Takes {
  kNothing,
  kFileOnce,     // a file name, and the option at most once
  kPathEachTime  // a file or folder name, each time it is given
};

// One option of the command line: its spelling, what follows it, and what it
// sets (`value` is what followed, empty for an option that takes nothing).
struct OptionSpec {
  std::string_view name;
  Takes takes;
  void (*apply)(Given& given, const std::string& value);
};

constexpr OptionSpec kOptionSpecs[] = {
    {"--help", Takes::kNothing, [](Given& g, const std::string&) { g.help = true; }},
    {"-h", Takes::kNothing, [](Given& g, const std::string&) { g.help = true; }},
    {"--version", Takes::kNothing, [](Given& g, const std::string&) { g.version = true; }},
    {"--library", Takes::kNothing, [](Given& g, const std::string&) { g.library = true; }},
    {"--keep-source", Takes::kNothing,
     [](Given& g, const std::string&) { g.options.keep_source = true; }},
    {"--resource", Takes::kNothing, [](Given& g, const std::string&) { g.resource = true; }},
    {"-o", Takes::kFileOnce, [](Given& g, const std::string& v) { g.options.output = v; }},
    {"--launcher", Takes::kFileOnce,
     [](Given& g, const std::string& v) { g.options.launcher = v; }},
    {"--self-contained", Takes::kNothing,
     [](Given& g, const std::string&) { g.options.self_contained = true; }},
    {"--runtime", Takes::kFileOnce,
     [](Given& g, const std::string& v) {
       g.options.runtime = v;
       g.options.self_contained = true;
     }},
    {"--include", Takes::kPathEachTime,
     [](Given& g, const std::string& v) { g.options.includes.push_back(v); }},
    {"--help-text", Takes::kFileOnce,
     [](Given& g, const std::string& v) { g.options.help_text = v; }},
    {"--list", Takes::kFileOnce, [](Given& g, const std::string& v) { g.options.list_file = v; }},
};

// Reads the options and operands of `args` into *given; false, with the
// reason in *error, at the first option that is unknown or lacks its value.
bool ReadArguments(const std::vector<std::string>& args, Given* given, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      given->operands.insert(given->operands.end(), args.begin() + static_cast<long>(i) + 1,
                             args.end());
      return true;
    }
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& candidate : kOptionSpecs) {
      if (candidate.name == arg) spec = &candidate;
    }
    if (spec == nullptr) {
      if (arg.size() > 1 && arg[0] == '-') {
        *error = "unknown option " + arg;
        return false;
      }
      given->operands.push_back(arg);
      continue;
    }
    std::string value;
    if (spec->takes == Takes::kFileOnce && given->Has(arg)) {
      *error = arg + " given twice";
      return false;
    }
    if (spec->takes != Takes::kNothing) {
      if (i + 1 >= args.size()) {
        *error = arg + (spec->takes == Takes::kFileOnce ? " needs a file name"
                                                        : " needs a file or folder name");
        return false;
      }
      value = args[++i];
    }
    if (spec->takes == Takes::kFileOnce) given->once.insert(arg);
    spec->apply(*given, value);
  }
  return true;
}

// The programs of a library, NAME=PROGRAM.rexx each, into options->programs.
bool ReadLibraryPrograms(const std::vector<std::string>& operands, Options* options,
                         std::string* error) {
  if (operands.empty()) {
    *error = "--library needs at least one NAME=PROGRAM.rexx";
    return false;
  }
  for (const std::string& operand : operands) {
    size_t equals = operand.find('=');
    if (equals == std::string::npos) {
      *error = "expected NAME=PROGRAM.rexx, got " + operand;
      return false;
    }
    LibraryProgram program{operand.substr(0, equals), operand.substr(equals + 1)};
    // A name that no command line can give, or that an earlier one takes,
    // could never run.
    if (program.name.empty()) {
      *error = "empty program name in " + operand;
    } else if (program.name.find_first_of(" \t") != std::string::npos) {
      *error = "program name with a blank: '" + program.name + "'";
    } else if (program.name.size() > container::kMaxProgramNameLength) {
      *error = "program name longer than 25 bytes: " + program.name;
    } else if (program.file.empty()) {
      *error = "no program file for " + program.name;
    }
    for (const LibraryProgram& earlier : options->programs) {
      if (error->empty() && container::NamesEqual(earlier.name, program.name)) {
        *error = "program names " + earlier.name + " and " + program.name +
                 " are equal in any letter case (the second could never run)";
      }
    }
    if (!error->empty()) return false;
    options->programs.push_back(program);
  }
  // Images are numbered 1..n and must stay clear of the help text's id.
  if (options->programs.size() >= container::kHelpTextId) {
    *error = "a library holds at most 997 programs";
    return false;
  }
  return true;
}

// The raw resources, ID=FILE each, into options->resources.
bool ReadRawResources(const std::vector<std::string>& operands, Options* options,
                      std::string* error) {
  if (operands.empty()) {
    *error = "--resource needs at least one ID=FILE";
    return false;
  }
  std::set<uint16_t> seen;
  for (const std::string& operand : operands) {
    size_t equals = operand.find('=');
    RawResource raw;
    if (equals == std::string::npos || !ParseId(operand.substr(0, equals), &raw.id)) {
      *error = "expected ID=FILE with ID from 0 to 65535, got " + operand;
      return false;
    }
    raw.file = operand.substr(equals + 1);
    if (raw.file.empty()) {
      *error = "no file for resource " + operand.substr(0, equals);
      return false;
    }
    if (!seen.insert(raw.id).second) {
      *error = "resource " + std::to_string(raw.id) + " given twice";
      return false;
    }
    options->resources.push_back(raw);
  }
  return true;
}

// What the options ask for, once they are read; an empty string when they fit
// together, else what does not.
std::string Mismatch(const Given& given) {
  const Options& options = given.options;
  if (given.Has("--list")) {
    const bool more = given.Has("-o") || given.Has("--launcher") || given.Has("--help-text") ||
                      given.library || given.resource || options.keep_source ||
                      options.self_contained || !given.operands.empty() ||
                      !options.includes.empty();
    return more ? "--list takes only the file to list" : "";
  }
  if (!given.Has("-o")) return "no output file (-o OUT)";
  if (options.output.empty()) return "-o needs a file name";
  if (given.library && given.resource) return "--library and --resource cannot be combined";
  if (given.Has("--help-text") && !given.library) return "--help-text belongs to --library";
  if (options.keep_source && given.resource) {
    return "--keep-source belongs to programs, not --resource";
  }
  return "";
}

}  // namespace

std::optional<Options> ParseCommandLine(const std::vector<std::string>& args, std::string* error) {
  Given given;
  if (!ReadArguments(args, &given, error)) return std::nullopt;
  Options& options = given.options;
  if (given.help || given.version) {
    options.mode = given.help ? Options::Mode::kHelp : Options::Mode::kVersion;
    return options;
  }
  *error = Mismatch(given);
  if (!error->empty()) return std::nullopt;
  if (given.Has("--list")) {
    options.mode = Options::Mode::kList;
  } else if (given.library) {
    if (!ReadLibraryPrograms(given.operands, &options, error)) return std::nullopt;
    options.mode = Options::Mode::kLibrary;
  } else if (given.resource) {
    if (!ReadRawResources(given.operands, &options, error)) return std::nullopt;
    options.mode = Options::Mode::kResources;
  } else if (given.operands.size() != 1) {
    *error = given.operands.empty() ? "no program to pack"
                                    : "a single-program container takes one program";
    return std::nullopt;
  } else {
    options.program = given.operands[0];
    options.mode = Options::Mode::kSingle;
  }
  return options;
}

}  // namespace tools
