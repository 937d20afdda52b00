#include "tools/command_line.h"

#include <set>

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

}  // namespace

std::optional<Options> ParseCommandLine(const std::vector<std::string>& args, std::string* error) {
  Options options;
  bool help = false, version = false, library = false, resource = false;
  bool have_output = false, have_list = false, have_help_text = false, have_launcher = false;
  bool have_runtime = false;
  std::vector<std::string> operands;

  auto fail = [error](std::string message) -> std::optional<Options> {
    *error = std::move(message);
    return std::nullopt;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option that takes a file name, at most once; the error, if any.
    auto file_option = [&](bool* seen, std::string* into) -> std::string {
      if (*seen) return arg + " given twice";
      if (i + 1 >= args.size()) return arg + " needs a file name";
      *into = args[++i];
      *seen = true;
      return "";
    };
    std::string problem;
    if (arg == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--library") {
      library = true;
    } else if (arg == "--keep-source") {
      options.keep_source = true;
    } else if (arg == "--resource") {
      resource = true;
    } else if (arg == "-o") {
      problem = file_option(&have_output, &options.output);
    } else if (arg == "--launcher") {
      problem = file_option(&have_launcher, &options.launcher);
    } else if (arg == "--self-contained") {
      options.self_contained = true;
    } else if (arg == "--runtime") {
      problem = file_option(&have_runtime, &options.runtime);
      options.self_contained = true;
    } else if (arg == "--include") {
      if (i + 1 >= args.size()) return fail(arg + " needs a file or folder name");
      options.includes.push_back(args[++i]);
    } else if (arg == "--help-text") {
      problem = file_option(&have_help_text, &options.help_text);
    } else if (arg == "--list") {
      problem = file_option(&have_list, &options.list_file);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return fail("unknown option " + arg);
    } else {
      operands.push_back(arg);
    }
    if (!problem.empty()) return fail(problem);
  }

  if (help) {
    options.mode = Options::Mode::kHelp;
    return options;
  }
  if (version) {
    options.mode = Options::Mode::kVersion;
    return options;
  }
  if (have_list) {
    if (have_output || have_launcher || have_help_text || library || resource ||
        options.keep_source || options.self_contained || !operands.empty() ||
        !options.includes.empty()) {
      return fail("--list takes only the file to list");
    }
    options.mode = Options::Mode::kList;
    return options;
  }
  if (!have_output) return fail("no output file (-o OUT)");
  if (options.output.empty()) return fail("-o needs a file name");
  if (library && resource) return fail("--library and --resource cannot be combined");
  if (have_help_text && !library) return fail("--help-text belongs to --library");
  if (options.keep_source && resource)
    return fail("--keep-source belongs to programs, not --resource");

  if (library) {
    if (operands.empty()) return fail("--library needs at least one NAME=PROGRAM.rexx");
    for (const std::string& operand : operands) {
      size_t equals = operand.find('=');
      if (equals == std::string::npos) return fail("expected NAME=PROGRAM.rexx, got " + operand);
      LibraryProgram program{operand.substr(0, equals), operand.substr(equals + 1)};
      // A name that no command line can give, or that an earlier one takes,
      // could never run.
      if (program.name.empty()) return fail("empty program name in " + operand);
      if (program.name.find_first_of(" \t") != std::string::npos) {
        return fail("program name with a blank: '" + program.name + "'");
      }
      if (program.name.size() > container::kMaxProgramNameLength) {
        return fail("program name longer than 25 bytes: " + program.name);
      }
      if (program.file.empty()) return fail("no program file for " + program.name);
      for (const LibraryProgram& earlier : options.programs) {
        if (container::NamesEqual(earlier.name, program.name)) {
          return fail("program names " + earlier.name + " and " + program.name +
                      " are equal in any letter case (the second could never run)");
        }
      }
      options.programs.push_back(program);
    }
    // Images are numbered 1..n and must stay clear of the help text's id.
    if (options.programs.size() >= container::kHelpTextId) {
      return fail("a library holds at most 997 programs");
    }
    options.mode = Options::Mode::kLibrary;
    return options;
  }
  if (resource) {
    if (operands.empty()) return fail("--resource needs at least one ID=FILE");
    std::set<uint16_t> seen;
    for (const std::string& operand : operands) {
      size_t equals = operand.find('=');
      RawResource raw;
      if (equals == std::string::npos || !ParseId(operand.substr(0, equals), &raw.id)) {
        return fail("expected ID=FILE with ID from 0 to 65535, got " + operand);
      }
      raw.file = operand.substr(equals + 1);
      if (raw.file.empty()) return fail("no file for resource " + operand.substr(0, equals));
      if (!seen.insert(raw.id).second)
        return fail("resource " + std::to_string(raw.id) + " given twice");
      options.resources.push_back(raw);
    }
    options.mode = Options::Mode::kResources;
    return options;
  }
  if (operands.size() != 1) {
    return fail(operands.empty() ? "no program to pack"
                                 : "a single-program container takes one program");
  }
  options.program = operands[0];
  options.mode = Options::Mode::kSingle;
  return options;
}

}  // namespace tools
