/*
 * Edits copies of two system libraries in memory and checks that nothing outside the dynamic
 * section changes. The success cases read the names back, compare the bytes around that section
 * with the original, and repeat the edit to show that it settles. The refusal cases pass cut,
 * altered or unsuitable input and expect the exact message, with the bytes untouched.
 */
#include "tools/library_soname.h"

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gtest/gtest.h"

namespace tools {
namespace {

std::string ReadLibrary(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The offset and size of the dynamic section of a library.
std::pair<size_t, size_t> DynamicSectionOf(const std::string& library) {
  // Copied out with memcpy because string bytes have no promised alignment for an Elf64_Ehdr.
  // Offsets are used unchecked, so the caller must pass a library with complete headers.
  Elf64_Ehdr header;
  std::memcpy(&header, library.data(), sizeof header);
  for (size_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr program;
    std::memcpy(&program, library.data() + header.e_phoff + i * sizeof program, sizeof program);
    if (program.p_type == PT_DYNAMIC) return {program.p_offset, program.p_filesz};
  }
  // Without a PT_DYNAMIC header the range is empty, and the callers' comparisons then cover the
  // whole library.
  return {0, 0};
}

TEST(LibrarySonameTest, GivesTheSonameInsideTheDynamicSectionOnly) {
  // Debian's libregutil.so has none; libregina.so.3 has its own.
  const struct {
    const char* path;
    // What the untouched file must report. Where it equals soname the edit has nothing to do; in
    // the third case it differs, so an existing entry is pointed at a new name.
    const char* before;
    const char* soname;
  } cases[] = {
      {PLOVER_SYSTEM_LIBREGUTIL, "", "libregutil.so"},
      {PLOVER_SYSTEM_LIBREGINA, "libregina.so.3", "libregina.so.3"},
      {PLOVER_SYSTEM_LIBREGINA, "libregina.so.3", "libregutil.so"},
  };
  for (const auto& c : cases) {
    const std::string original = ReadLibrary(c.path);
    ASSERT_FALSE(original.empty()) << c.path;
    EXPECT_EQ(SonameOf(original), c.before) << c.path;
    std::string library = original, error;
    ASSERT_TRUE(GiveSoname(&library, c.soname, &error)) << c.path << ": " << error;
    EXPECT_EQ(SonameOf(library), c.soname) << c.path;
    ASSERT_EQ(library.size(), original.size());
    const auto [offset, size] = DynamicSectionOf(original);
    EXPECT_EQ(library.substr(0, offset), original.substr(0, offset)) << c.path;
    EXPECT_EQ(library.substr(offset + size), original.substr(offset + size)) << c.path;
    // A second time changes nothing.
    std::string again = library;
    ASSERT_TRUE(GiveSoname(&again, c.soname, &error)) << error;
    EXPECT_EQ(again, library) << c.path;
  }
}

TEST(LibrarySonameTest, GivesAnRpathBesideTheSoname) {
  // Debian's libregutil.so needs both entries and both names in its spare room.
  for (const char* path : {PLOVER_SYSTEM_LIBREGINA, PLOVER_SYSTEM_LIBREGUTIL}) {
    const std::string original = ReadLibrary(path);
    EXPECT_EQ(RpathOf(original), "") << path;
    const std::string soname = std::filesystem::path(path).filename().string();
    std::string library = original, error;
    ASSERT_TRUE(GiveSonameAndRpath(&library, soname, "$ORIGIN", &error)) << path << error;
    EXPECT_EQ(RpathOf(library), "$ORIGIN") << path;
    EXPECT_EQ(SonameOf(library), soname) << path;
    const auto [offset, size] = DynamicSectionOf(original);
    EXPECT_EQ(library.substr(0, offset), original.substr(0, offset)) << path;
    EXPECT_EQ(library.substr(offset + size), original.substr(offset + size)) << path;
    std::string again = library;
    ASSERT_TRUE(GiveSonameAndRpath(&again, soname, "$ORIGIN", &error)) << error;
    EXPECT_EQ(again, library) << path;
  }
}

TEST(LibrarySonameTest, RefusesWhatItCannotChangeAndLeavesItAsItWas) {
  const std::string regutil = ReadLibrary(PLOVER_SYSTEM_LIBREGUTIL);
  const auto [offset, size] = DynamicSectionOf(regutil);
  std::string full = regutil;
  full[offset + size - 1] = 1;  // the unused end of the section holds something
  std::string elf32 = regutil;
  elf32[EI_CLASS] = ELFCLASS32;
  // Forty bytes are fewer than the 64 of an Elf64_Ehdr, while 1000 hold the program headers but
  // not the section they point to. The 100-letter name takes 101 bytes with its zero, more than
  // six 16-byte slots.
  const std::pair<std::string, std::string> cases[] = {
      {"not a library", "not a 64-bit little-endian ELF shared library"},
      {regutil.substr(0, 40), "not a 64-bit little-endian ELF shared library"},
      {elf32, "not a 64-bit little-endian ELF shared library"},
      {regutil.substr(0, 1000), "it has no dynamic section"},
      {full, "the unused end of its dynamic section is not empty"},
      {regutil, "its dynamic section has no room for the DT_SONAME " + std::string(100, 'x')},
  };
  for (const auto& [bytes, why] : cases) {
    std::string library = bytes, error;
    // The long name goes only with the message about room; the short one lets the other cases fail
    // for their own reason.
    const std::string soname =
        why.find("room") != std::string::npos ? std::string(100, 'x') : "libregutil.so";
    EXPECT_FALSE(GiveSoname(&library, soname, &error)) << why;
    EXPECT_EQ(error, why);
    EXPECT_EQ(library, bytes) << why;
    // Holds for the full copy and the intact one too, as this library has no DT_SONAME of its own.
    EXPECT_EQ(SonameOf(bytes), "") << why;
  }
}

}  // namespace
}  // namespace tools
