#include "host/included_files.h"

#include <map>
#include <mutex>
#include <utility>

#include "host/os2_error.h"
#include "platform/files.h"

namespace host {
namespace {

// What the program was told for each name asked for: a memory file's name or
// an error number. A name, once made, stays valid to the process's end.
struct Registry {
  std::mutex mutex;
  std::string container_file;
  std::function<std::vector<IncludedFile>()> list;
  std::optional<std::vector<IncludedFile>> files;  // read on the first lookup
  std::map<std::string, std::string> answers;
};

Registry& TheRegistry() {
  static Registry* const registry = new Registry;  // lives to the process's end
  return *registry;
}

std::string Answer(int os2_error) { return std::to_string(os2_error); }

// The memory file of `file`: its name, or why there is none.
std::string MakeMemoryFile(const std::string& container_file, const IncludedFile& file,
                           bool* lasting) {
  platform::RangeCopyFailure failure = platform::RangeCopyFailure::kNone;
  std::error_code reason;
  platform::Descriptor memory =
      platform::MemoryFileFromRange(file.name, container_file, file.offset, file.size, file.check,
                                    /*sealed=*/true, &failure, &reason);
  *lasting = failure != platform::RangeCopyFailure::kCannotCopy;
  if (failure == platform::RangeCopyFailure::kRefused) return Answer(kDataError);
  if (!memory.valid()) {
    const int os2 = Os2ErrorFor(reason);
    return Answer(os2 == kNoError || os2 == kFileNotFound ? kGeneralFailure : os2);
  }
  std::string name = platform::PathOfDescriptor(memory.get());
  if (name.empty()) {
    *lasting = false;
    return Answer(kPathNotFound);
  }
  memory.release();  // the name leads to it for the rest of the process
  return name;
}

}  // namespace

std::optional<std::string> NormalIncludedName(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string normal;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") {
      if (!normal.empty()) normal += '/';
      normal += part;
    }
    start = end + 1;
  }
  if (normal.empty()) return std::nullopt;
  return normal;
}

void ProvideIncludedFiles(std::string container_file,
                          std::function<std::vector<IncludedFile>()> list) {
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  registry.container_file = std::move(container_file);
  registry.list = std::move(list);
  registry.files.reset();
  registry.answers.clear();
}

std::string IncludedFileName(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    return Answer(kInvalidParameter);
  }
  const std::optional<std::string> name = NormalIncludedName(path);
  if (!name) return Answer(kFileNotFound);
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  if (const auto known = registry.answers.find(*name); known != registry.answers.end()) {
    return known->second;
  }
  if (!registry.files) {
    registry.files = registry.list ? registry.list() : std::vector<IncludedFile>();
  }
  for (const IncludedFile& file : *registry.files) {
    if (file.name != *name) continue;
    bool lasting = false;
    std::string answer = MakeMemoryFile(registry.container_file, file, &lasting);
    if (lasting) registry.answers[*name] = answer;
    return answer;
  }
  return Answer(kFileNotFound);
}

}  // namespace host
