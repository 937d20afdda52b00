#include "container/container_listing.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "container/carried_libraries.h"
#include "container/program_directory.h"
#include "container/tokenised_image.h"

namespace container {
namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The name of image `id` in the directory, or how else to call it.
std::string ImageName(const std::vector<std::string>& names, bool library, uint16_t id) {
  if (!library) return id == kFirstImageId ? "the program" : "image " + std::to_string(id);
  return Quoted(*NameOfImage(names, id));
}

std::string Content(const Container& container, const IndexEntry& entry,
                    const std::vector<std::string>& names, bool library) {
  const bool is_image =
      library ? NameOfImage(names, entry.id) != nullptr : entry.id == kFirstImageId;
  if (entry.kind == ResourceKind::kIncludedFile || entry.kind == ResourceKind::kIncludedFileName) {
    const std::optional<std::string> name =
        container.Load(entry.id, ResourceKind::kIncludedFileName);
    const std::string what =
        name ? Quoted(*name) : std::to_string(entry.id) + " (its name damaged)";
    if (entry.kind == ResourceKind::kIncludedFileName) return "name of included file " + what;
    char crc[32];
    std::snprintf(crc, sizeof crc, ", CRC-32C %08x", entry.crc);
    return "included file " + what + crc;
  }
  if (entry.kind == ResourceKind::kSource) {
    return "source text of " +
           (is_image ? ImageName(names, library, entry.id) : "image " + std::to_string(entry.id));
  }
  if (library && entry.id == kProgramDirectoryId) {
    return "program directory, " + std::to_string(names.size()) +
           (names.size() == 1 ? " program" : " programs");
  }
  if (library && entry.id == kHelpTextId) return "help text";
  for (const CarriedLibrary& carried : CarriedLibraries()) {
    if (entry.id == carried.id) return std::string("shared library ") + carried.file_name;
  }
  if (!is_image) return "raw bytes";
  std::string content = "program image";
  if (library) {
    content += ' ';
    content += Quoted(*NameOfImage(names, entry.id));
  }
  const std::optional<std::string> image = container.Load(entry.id);
  if (const auto version = image ? TokenisedImageVersion(*image) : std::nullopt) {
    content += ", made by " + *version;
  } else if (image) {
    content += ", not in the interpreter's tokenised form";
  }
  return content;
}

}  // namespace

std::string DescribeContainer(const Container& container) {
  std::vector<IndexEntry> entries = container.entries();
  std::sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
    return a.id != b.id ? a.id < b.id : a.kind < b.kind;
  });
  const std::optional<std::string> directory = container.Load(kProgramDirectoryId);
  const std::vector<std::string> names =
      directory ? DirectoryNames(*directory) : std::vector<std::string>();
  std::string listing = "id    size  checksum  content\n";
  for (const IndexEntry& entry : entries) {
    char fields[64];
    std::snprintf(fields, sizeof fields, "%-5u %5u  %-8s  ", entry.id, entry.size,
                  container.Intact(entry) ? "ok" : "DAMAGED");
    listing += fields + Content(container, entry, names, directory.has_value()) + "\n";
  }
  return listing;
}

bool AllResourcesIntact(const Container& container) {
  return std::all_of(container.entries().begin(), container.entries().end(),
                     [&](const IndexEntry& entry) { return container.Intact(entry); });
}

}  // namespace container
