#include "tools/library_soname.h"

#include <elf.h>

#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace tools {
namespace {

template <typename T>
std::optional<T> ReadAt(std::string_view bytes, uint64_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// What of a library's layout the DT_SONAME needs: its dynamic section, where
// it lies in the file and in memory, and its string table's address.
struct DynamicSection {
  uint64_t file_offset = 0;
  uint64_t address = 0;
  size_t slots = 0;      // entries the section has room for
  size_t end = 0;        // index of its DT_NULL
  size_t named = 0;      // index of its entry of the tag asked for; == end when it has none
  uint64_t strings = 0;  // DT_STRTAB: the address names are counted from
  std::vector<Elf64_Phdr> loads;
};

// The dynamic section, with the place of its entry tagged `tag`.
std::optional<DynamicSection> FindDynamicSection(std::string_view bytes, int64_t tag,
                                                 std::string* error) {
  const auto header = ReadAt<Elf64_Ehdr>(bytes, 0);
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
      header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_ident[EI_DATA] != ELFDATA2LSB ||
      header->e_type != ET_DYN || header->e_phentsize != sizeof(Elf64_Phdr)) {
    *error = "not a 64-bit little-endian ELF shared library";
    return std::nullopt;
  }
  DynamicSection dynamic;
  std::optional<Elf64_Phdr> dynamic_header;
  for (uint64_t i = 0; i < header->e_phnum; ++i) {
    const auto program = ReadAt<Elf64_Phdr>(bytes, header->e_phoff + i * sizeof(Elf64_Phdr));
    if (!program) {
      *error = "its program headers are cut off";
      return std::nullopt;
    }
    if (program->p_type == PT_LOAD) dynamic.loads.push_back(*program);
    if (program->p_type == PT_DYNAMIC) dynamic_header = program;
  }
  if (!dynamic_header || dynamic_header->p_offset > bytes.size() ||
      bytes.size() - dynamic_header->p_offset < dynamic_header->p_filesz) {
    *error = "it has no dynamic section";
    return std::nullopt;
  }
  dynamic.file_offset = dynamic_header->p_offset;
  dynamic.address = dynamic_header->p_vaddr;
  dynamic.slots = dynamic_header->p_filesz / sizeof(Elf64_Dyn);
  dynamic.end = dynamic.slots;
  dynamic.named = dynamic.slots;
  bool have_strings = false;
  for (size_t i = 0; i < dynamic.slots; ++i) {
    const Elf64_Dyn entry = *ReadAt<Elf64_Dyn>(bytes, dynamic.file_offset + i * sizeof(Elf64_Dyn));
    if (entry.d_tag == DT_NULL) {
      dynamic.end = i;
      break;
    }
    if (entry.d_tag == tag) dynamic.named = i;
    if (entry.d_tag == DT_STRTAB) {
      dynamic.strings = entry.d_un.d_ptr;
      have_strings = true;
    }
  }
  if (dynamic.end == dynamic.slots || !have_strings) {
    *error = "its dynamic section is damaged";
    return std::nullopt;
  }
  if (dynamic.named == dynamic.slots) dynamic.named = dynamic.end;
  return dynamic;
}

// The file offset of a loaded address, when a segment holds it in the file.
std::optional<uint64_t> FileOffsetOf(const DynamicSection& dynamic, uint64_t address) {
  for (const Elf64_Phdr& load : dynamic.loads) {
    if (address >= load.p_vaddr && address - load.p_vaddr < load.p_filesz) {
      return load.p_offset + (address - load.p_vaddr);
    }
  }
  return std::nullopt;
}

const char* TagName(int64_t tag) { return tag == DT_SONAME ? "DT_SONAME" : "DT_RPATH"; }

// The name the entry tagged `tag` gives, or "" when there is none.
std::string DynamicName(std::string_view library, int64_t tag) {
  std::string error;
  const std::optional<DynamicSection> dynamic = FindDynamicSection(library, tag, &error);
  if (!dynamic || dynamic->named == dynamic->end) return "";
  const Elf64_Dyn entry =
      *ReadAt<Elf64_Dyn>(library, dynamic->file_offset + dynamic->named * sizeof(Elf64_Dyn));
  const std::optional<uint64_t> at = FileOffsetOf(*dynamic, dynamic->strings + entry.d_un.d_val);
  if (!at) return "";
  const std::string_view rest = library.substr(*at);
  const size_t length = rest.find('\0');
  return length == std::string_view::npos ? "" : std::string(rest.substr(0, length));
}

// Makes each entry of `names` ({tag, name}) name its name (see GiveSoname).
bool GiveDynamicNames(std::string* library,
                      std::initializer_list<std::pair<int64_t, std::string_view>> names,
                      std::string* error) {
  std::vector<std::pair<int64_t, std::string_view>> changes;
  for (const auto& name : names) {
    if (DynamicName(*library, name.first) != name.second) changes.push_back(name);
  }
  if (changes.empty()) return true;
  // Where each tag's entry is, and where the section ends, before any change.
  std::optional<DynamicSection> dynamic = FindDynamicSection(*library, DT_NULL, error);
  if (!dynamic) return false;
  std::vector<size_t> slots;
  size_t end = dynamic->end;
  for (const auto& [tag, name] : changes) {
    const std::optional<DynamicSection> tagged = FindDynamicSection(*library, tag, error);
    slots.push_back(tagged->named != tagged->end ? tagged->named : end++);
  }
  // The unused slots after DT_NULL take, in order: the new entries, DT_NULL
  // again, and the names, each with its terminating zero. They are zero in a
  // library as the linker leaves it; anything else there is not ours to
  // overwrite.
  const uint64_t room = dynamic->slots * sizeof(Elf64_Dyn);
  uint64_t names_size = 0;
  for (const auto& change : changes) names_size += change.second.size() + 1;
  const uint64_t names_offset = (end + 1) * sizeof(Elf64_Dyn);
  if (names_offset > room || room - names_offset < names_size) {
    std::string what;
    for (const auto& [tag, name] : changes) {
      what += std::string(what.empty() ? "" : " and the ") + TagName(tag) + " " + std::string(name);
    }
    *error = "its dynamic section has no room for the " + what;
    return false;
  }
  const uint64_t spare = dynamic->file_offset + (dynamic->end + 1) * sizeof(Elf64_Dyn);
  const std::string_view unused =
      std::string_view(*library).substr(spare, dynamic->file_offset + room - spare);
  if (unused.find_first_not_of('\0') != std::string_view::npos) {
    *error = "the unused end of its dynamic section is not empty";
    return false;
  }
  // The loader reads a name at DT_STRTAB + d_val, from the mapped image,
  // without holding it to the string table's size.
  const uint64_t names_address = dynamic->address + names_offset;
  if (names_address < dynamic->strings || !FileOffsetOf(*dynamic, names_address)) {
    *error = "its dynamic section lies before its string table";
    return false;
  }
  char* section = library->data() + dynamic->file_offset;
  uint64_t at = names_offset;
  for (size_t i = 0; i < changes.size(); ++i) {
    Elf64_Dyn entry{};
    entry.d_tag = changes[i].first;
    entry.d_un.d_val = dynamic->address + at - dynamic->strings;
    std::memcpy(section + slots[i] * sizeof(Elf64_Dyn), &entry, sizeof entry);
    std::memcpy(section + at, changes[i].second.data(), changes[i].second.size());
    at += changes[i].second.size() + 1;
  }
  Elf64_Dyn null_entry{};
  null_entry.d_tag = DT_NULL;
  std::memcpy(section + end * sizeof(Elf64_Dyn), &null_entry, sizeof null_entry);
  return true;
}

}  // namespace

std::string SonameOf(std::string_view library) { return DynamicName(library, DT_SONAME); }

std::string RpathOf(std::string_view library) { return DynamicName(library, DT_RPATH); }

bool GiveSoname(std::string* library, std::string_view soname, std::string* error) {
  return GiveDynamicNames(library, {{DT_SONAME, soname}}, error);
}

bool GiveSonameAndRpath(std::string* library, std::string_view soname, std::string_view rpath,
                        std::string* error) {
  return GiveDynamicNames(library, {{DT_SONAME, soname}, {DT_RPATH, rpath}}, error);
}

}  // namespace tools
