#include "launcher/dispatch.h"

namespace launcher {

void PageHelpText(std::string_view text, Console& console) {
  int line_feeds = 0;
  for (char c : text) {
    console.WriteScreenChar(c);
    if (c != '\n') continue;
    if (++line_feeds == kHelpPageLines) {
      console.AskKey(kMorePrompt);
      line_feeds = 0;
    }
  }
}

void ListPrograms(const std::vector<std::string>& names, Console& console) {
  console.WriteLine(kListingHeading);
  for (const std::string& name : names) {
    console.WriteScreenChar('\t');
    console.WriteLine(name);
  }
}

std::optional<int> DispatchProgram(const Arguments& args, const container::Container& container,
                                   Console& console, const ProgramRunner& run) {
  std::optional<std::string> directory = container.Load(container::kProgramDirectoryId);
  if (!directory) {
    std::optional<std::string> image = container.Load(container::kFirstImageId);
    if (!image) return std::nullopt;
    run(Program{std::move(*image),
                container.Load(container::kFirstImageId, container::ResourceKind::kSource),
                {}},
        /*library_mode=*/false, args);
    return kRunnerReturned;
  }

  const std::vector<std::string> names = container::DirectoryNames(*directory);
  if (args.size() < 2) {
    std::optional<uint32_t> help_size = container.Size(container::kHelpTextId);
    std::optional<std::string> help;
    if (help_size && *help_size > 0) help = container.Load(container::kHelpTextId);
    // A help text that is measured but cannot be read counts as absent.
    if (help) {
      PageHelpText(*help, console);
    } else {
      ListPrograms(names, console);
    }
    return kExitListingShown;
  }

  for (const uint16_t id : container::ImagesNamed(names, args[1])) {
    std::optional<std::string> image = container.Load(id);
    if (!image) continue;
    run(Program{std::move(*image), container.Load(id, container::ResourceKind::kSource),
                *container::NameOfImage(names, id)},
        /*library_mode=*/true, args);
    return kRunnerReturned;
  }
  console.WriteLine(kNotFoundMessage);
  return kExitProgramNotFound;
}

}  // namespace launcher
