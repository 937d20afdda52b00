// ploverc: packs tokenised REXX programs, a library directory and a help text
// into a copy of the plover launcher, and lists what a container carries.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "container/container.h"
#include "container/container_listing.h"
#include "container/program_directory.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "tools/carried_runtime.h"
#include "tools/command_line.h"
#include "tools/included_files.h"
#include "tools/packer.h"
#include "tools/tokenise.h"

namespace {

// Failure is for files that cannot be read, written or accepted; usage is for arguments the user
// has to change.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void Report(const std::string& message) {
  // One "ploverc: " per line, so that every line of a multi-line report is
  // recognisably ours.
  size_t start = 0;
  // The <= lets an empty message still print one prefixed line. With "a\nb" start goes 0, 2, 4 and
  // stops past the size of 3; a message ending in a newline gets a last line with the prefix
  // alone.
  while (start <= message.size()) {
    size_t end = message.find('\n', start);
    if (end == std::string::npos) end = message.size();
    std::fprintf(stderr, "ploverc: %.*s\n", static_cast<int>(end - start), message.data() + start);
    start = end + 1;
  }
}

std::filesystem::path DefaultLauncher() {
  const auto own = platform::OwnExecutablePath();
  // With its own path unknown, the relative name is looked up from the current folder.
  if (!own) return "plover";
  return own->parent_path() / "plover";
}

int List(const std::string& file) {
  std::string bytes, error;
  if (!platform::ReadWholeFile(file, &bytes, &error)) {
    Report(error);
    return kExitFailure;
  }
  const container::Container container = container::Container::FromBytes(std::move(bytes));
  switch (container.status()) {
    case container::Container::Status::kValid:
      break;
    case container::Container::Status::kNoPayload:
      Report(file + ": no program container");
      return kExitFailure;
    case container::Container::Status::kUnreadable:
    case container::Container::Status::kInvalid:
      Report(file + ": not a valid program container (damaged, or packed by an older ploverc)");
      return kExitFailure;
  }
  // Printed before the checks below, so that a container with damaged resources can still be
  // looked at; only the exit status and the report tell it from a sound one.
  std::fputs(container::DescribeContainer(container).c_str(), stdout);
  // Flushed so that the listing comes before any report on stderr when both go to the same place.
  std::fflush(stdout);
  if (container.entries().empty()) {
    Report(file + ": an empty program container (it holds no program)");
    return kExitFailure;
  }
  if (!container::AllResourcesIntact(container)) {
    Report(file + ": damaged resources (their checksums do not hold)");
    return kExitFailure;
  }
  return 0;
}

// Tokenises `file` into image `id`, with its source beside it when asked.
bool ReadProgram(const std::string& file, uint16_t id, bool keep_source,
                 std::vector<container::Resource>* resources) {
  std::string source, error;
  container::Resource image{id, {}};
  const bool read = platform::ReadWholeFile(file, &source, &error);
  if (!read) Report(error);
  const bool tokenised = read && tools::TokeniseProgram(file, source, &image.bytes, &error);
  if (read && !tokenised) Report(error);
  // Added even after a failure, with whatever bytes there are. The false result makes main stop
  // before anything is written, so such an image never reaches a container.
  resources->push_back(std::move(image));
  // The source is moved away here, so this has to stay after the tokenising. It shares the image's
  // id and is told apart by its kind.
  if (keep_source) resources->push_back({id, std::move(source), container::ResourceKind::kSource});
  return tokenised;
}

bool Gather(const tools::Options& options, std::vector<container::Resource>* resources) {
  using Mode = tools::Options::Mode;
  if (options.mode == Mode::kSingle) {
    return ReadProgram(options.program, container::kFirstImageId, options.keep_source, resources);
  }
  if (options.mode == Mode::kLibrary) {
    std::vector<std::string> names;
    bool ok = true;
    // Program i gets id i + 1 and its name goes to place i of the directory, so the third program
    // is id 3 and names[2]; the two must stay in step. ReadProgram stands left of the && so that
    // it runs even when ok is already false.
    for (size_t i = 0; i < options.programs.size(); ++i) {
      // Report every program that fails, not only the first.
      ok = ReadProgram(options.programs[i].file, static_cast<uint16_t>(i + 1), options.keep_source,
                       resources) &&
           ok;
      names.push_back(options.programs[i].name);
    }
    if (!options.help_text.empty()) {
      container::Resource help{container::kHelpTextId, {}};
      std::string error;
      if (!platform::ReadWholeFile(options.help_text, &help.bytes, &error)) {
        Report(error);
        ok = false;
      }
      resources->push_back(std::move(help));
    }
    // Encoded after the loop because it needs every name, in the order the ids were given.
    resources->push_back({container::kProgramDirectoryId, container::EncodeDirectory(names)});
    return ok;
  }
  // In the remaining mode the files are taken as they are, under the ids from the command line,
  // without tokenising.
  bool ok = true;
  for (const tools::RawResource& raw : options.resources) {
    container::Resource resource{raw.id, {}};
    std::string error;
    if (!platform::ReadWholeFile(raw.file, &resource.bytes, &error)) {
      Report(error);
      ok = false;
    }
    resources->push_back(std::move(resource));
  }
  return ok;
}

// The input that the output file is (the same file under any name, hard
// links included), if any: writing it would replace that input. The running
// ploverc counts as one.
std::optional<std::string> InputAtOutput(const tools::Options& options,
                                         const std::filesystem::path& launcher) {
  // Included files are not in this list; GatherIncludedFiles is given the output path and refuses
  // a clash itself.
  std::vector<std::string> inputs = {launcher.string()};
  if (const auto own = platform::OwnExecutablePath()) inputs.push_back(own->string());
  if (!options.program.empty()) inputs.push_back(options.program);
  if (!options.help_text.empty()) inputs.push_back(options.help_text);
  for (const tools::LibraryProgram& program : options.programs) inputs.push_back(program.file);
  for (const tools::RawResource& raw : options.resources) inputs.push_back(raw.file);
  for (const std::string& input : inputs) {
    std::error_code ignored;
    // A path that does not exist yields false with the error set, so an output yet to be created
    // clashes with nothing. An input that is missing is reported later, when it is read.
    if (std::filesystem::equivalent(options.output, input, ignored)) return input;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened, so that no message lands in the file written.
  if (!platform::EnsureStandardDescriptors()) return 127;
  // std::min keeps the range valid when argc is 0 and there is no program name to skip.
  std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  std::string error;
  std::optional<tools::Options> options = tools::ParseCommandLine(args, &error);
  if (!options) {
    Report(error + " (ploverc --help tells how to use it)");
    return kExitUsage;
  }
  using Mode = tools::Options::Mode;
  // The modes that write no container end here; those that pack fall through to the steps below.
  switch (options->mode) {
    case Mode::kHelp:
      std::fputs(tools::kUsage, stdout);
      return 0;
    case Mode::kVersion:
      std::printf("ploverc %s\n", PLOVER_VERSION);
      return 0;
    case Mode::kList:
      return List(options->list_file);
    default:
      break;
  }

  const std::filesystem::path launcher_path =
      options->launcher.empty() ? DefaultLauncher() : std::filesystem::path(options->launcher);
  // Checked before any input is read, while the output is still untouched.
  if (const auto clash = InputAtOutput(*options, launcher_path)) {
    Report("-o names an input file: " + *clash + " (ploverc --help tells how to use it)");
    return kExitUsage;
  }
  std::string launcher_bytes;
  if (!platform::ReadWholeFile(launcher_path, &launcher_bytes, &error)) {
    Report("launcher " + error);
    return kExitFailure;
  }
  std::vector<container::Resource> resources;
  // Gather has already reported each failure itself, so nothing is added here; the later steps
  // hand back their message in error instead.
  if (!Gather(*options, &resources)) return kExitFailure;
  // A name that cannot be used exits with the usage status, an unreadable file with the failure
  // status, although both come from the same call.
  switch (tools::GatherIncludedFiles(options->includes, options->output, &resources, &error)) {
    case tools::IncludeFailure::kNone:
      break;
    case tools::IncludeFailure::kUsage:
      Report(error + " (ploverc --help tells how to use it)");
      return kExitUsage;
    case tools::IncludeFailure::kUnreadable:
      Report(error);
      return kExitFailure;
  }
  if (options->self_contained &&
      !tools::AddCarriedLibraries(options->runtime, &resources, &error)) {
    Report(error);
    return kExitFailure;
  }
  // The output is replaced only now, with all inputs in memory and the new file built, so a
  // failure in any earlier step leaves an existing output as it was. It is marked executable
  // because it begins with the launcher.
  if (!platform::ReplaceFileAtomically(options->output,
                                       tools::BuildContainerFile(launcher_bytes, resources),
                                       /*executable=*/true, &error)) {
    Report(error);
    return kExitFailure;
  }
  return 0;
}
