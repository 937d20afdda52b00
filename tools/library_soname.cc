#include "tools/library_soname.h"

#include <elf.h>

#include <cstring>
#include <optional>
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
  size_t soname = 0;     // index of its DT_SONAME; == end when it has none
  uint64_t strings = 0;  // DT_STRTAB: the address names are counted from
  std::vector<Elf64_Phdr> loads;
};

std::optional<DynamicSection> FindDynamicSection(std::string_view bytes, std::string* error) {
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
  dynamic.soname = dynamic.slots;
  bool have_strings = false;
  for (size_t i = 0; i < dynamic.slots; ++i) {
    const Elf64_Dyn entry = *ReadAt<Elf64_Dyn>(bytes, dynamic.file_offset + i * sizeof(Elf64_Dyn));
    if (entry.d_tag == DT_NULL) {
      dynamic.end = i;
      break;
    }
    if (entry.d_tag == DT_SONAME) dynamic.soname = i;
    if (entry.d_tag == DT_STRTAB) {
      dynamic.strings = entry.d_un.d_ptr;
      have_strings = true;
    }
  }
  if (dynamic.end == dynamic.slots || !have_strings) {
    *error = "its dynamic section is damaged";
    return std::nullopt;
  }
  if (dynamic.soname == dynamic.slots) dynamic.soname = dynamic.end;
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

}  // namespace

std::string SonameOf(std::string_view library) {
  std::string error;
  const std::optional<DynamicSection> dynamic = FindDynamicSection(library, &error);
  if (!dynamic || dynamic->soname == dynamic->end) return "";
  const Elf64_Dyn entry =
      *ReadAt<Elf64_Dyn>(library, dynamic->file_offset + dynamic->soname * sizeof(Elf64_Dyn));
  const std::optional<uint64_t> at = FileOffsetOf(*dynamic, dynamic->strings + entry.d_un.d_val);
  if (!at) return "";
  const std::string_view rest = library.substr(*at);
  const size_t length = rest.find('\0');
  return length == std::string_view::npos ? "" : std::string(rest.substr(0, length));
}

bool GiveSoname(std::string* library, std::string_view soname, std::string* error) {
  if (SonameOf(*library) == soname) return true;
  const std::optional<DynamicSection> dynamic = FindDynamicSection(*library, error);
  if (!dynamic) return false;
  // The unused slots after DT_NULL take, in order: the new DT_SONAME entry
  // (when there was none), DT_NULL again, and the name with its terminating
  // zero. They are zero in a library as the linker leaves it; anything else
  // there is not ours to overwrite.
  const bool adds_entry = dynamic->soname == dynamic->end;
  const size_t null_slot = dynamic->end + (adds_entry ? 1 : 0);
  const uint64_t name_offset = (null_slot + 1) * sizeof(Elf64_Dyn);
  const uint64_t room = dynamic->slots * sizeof(Elf64_Dyn);
  if (name_offset > room || room - name_offset < soname.size() + 1) {
    *error = "its dynamic section has no room for the DT_SONAME " + std::string(soname);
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
  const uint64_t name_address = dynamic->address + name_offset;
  if (name_address < dynamic->strings || !FileOffsetOf(*dynamic, name_address)) {
    *error = "its dynamic section lies before its string table";
    return false;
  }
  Elf64_Dyn entry{};
  entry.d_tag = DT_SONAME;
  entry.d_un.d_val = name_address - dynamic->strings;
  Elf64_Dyn end{};
  end.d_tag = DT_NULL;
  char* section = library->data() + dynamic->file_offset;
  std::memcpy(section + dynamic->soname * sizeof(Elf64_Dyn), &entry, sizeof entry);
  std::memcpy(section + null_slot * sizeof(Elf64_Dyn), &end, sizeof end);
  std::memcpy(section + name_offset, soname.data(), soname.size());
  return true;
}

}  // namespace tools
