#include "tools/included_files.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "host/included_files.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

// At most one included file per id, and each id's two resources.
constexpr size_t kMaxIncludedFiles = 65535;

struct Found {
  std::string name;  // as the program asks for it
  fs::path file;     // where it is read from
};

// The files below `folder`, under names that begin with `name`.
bool ListFolder(const fs::path& folder, const std::string& name, std::vector<Found>* found,
                std::string* error) {
  std::vector<Found> below;
  std::error_code failed;
  for (fs::recursive_directory_iterator it(folder, failed), end; !failed && it != end;
       it.increment(failed)) {
    const fs::path relative = it->path().lexically_relative(folder);
    const std::string entry_name = name + "/" + relative.generic_string();
    std::error_code type_failed;
    if (it->is_symlink(type_failed) && it->is_directory(type_failed)) {
      *error = it->path().string() + ": a link to a folder (not followed)";
      return false;
    }
    if (it->is_directory(type_failed)) continue;
    below.push_back({entry_name, it->path()});
  }
  if (failed) {
    *error = folder.string() + ": cannot list it: " + platform::ErrorText(failed);
    return false;
  }
  std::sort(below.begin(), below.end(),
            [](const Found& a, const Found& b) { return a.name < b.name; });
  found->insert(found->end(), below.begin(), below.end());
  return true;
}

}  // namespace

IncludeFailure GatherIncludedFiles(const std::vector<std::string>& paths, const fs::path& output,
                                   std::vector<container::Resource>* resources,
                                   std::string* error) {
  std::vector<Found> found;
  for (const std::string& path : paths) {
    const std::optional<std::string> name = host::NormalIncludedName(path);
    if (!name) {
      *error = "--include " + path + ": not a relative path without \"..\"";
      return IncludeFailure::kUsage;
    }
    std::error_code failed;
    if (fs::is_directory(path, failed)) {
      if (!ListFolder(path, *name, &found, error)) return IncludeFailure::kUnreadable;
    } else {
      found.push_back({*name, path});
    }
  }
  if (found.size() > kMaxIncludedFiles) {
    *error = "--include: more than 65535 files";
    return IncludeFailure::kUnreadable;
  }
  std::set<std::string> names;
  for (const Found& file : found) {
    if (!names.insert(file.name).second) {
      *error = "--include: " + file.name + " given twice";
      return IncludeFailure::kUsage;
    }
    std::error_code ignored;
    if (fs::equivalent(output, file.file, ignored)) {
      *error = "-o names an included file: " + file.file.string();
      return IncludeFailure::kUsage;
    }
  }
  uint16_t id = 0;
  for (const Found& file : found) {
    container::Resource bytes{++id, {}, container::ResourceKind::kIncludedFile};
    if (!platform::ReadWholeFile(file.file, &bytes.bytes, error)) {
      return IncludeFailure::kUnreadable;
    }
    if (bytes.bytes.size() > UINT32_MAX) {
      *error = file.file.string() + ": larger than 4 GiB";
      return IncludeFailure::kUnreadable;
    }
    resources->push_back(std::move(bytes));
    resources->push_back({id, file.name, container::ResourceKind::kIncludedFileName});
  }
  return IncludeFailure::kNone;
}

}  // namespace tools
