// The attribute masks of SysFileTree: the target mask that picks entries by
// their attributes, and the new-attribute mask that changes them.
#ifndef HOST_FILE_ATTRIBUTES_H_
#define HOST_FILE_ATTRIBUTES_H_

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

namespace host {

// An entry's attributes in the order OS/2 lists them: A D H R S.
struct FileAttributes {
  bool archive = false;
  bool directory = false;
  bool hidden = false;
  bool read_only = false;
  bool system = false;
};

// Five positions, A D H R S, each "*" (either, or: leave as it is), "+" (set)
// or "-" (clear).
class AttributeMask {
 public:
  enum class Bit { kAny, kSet, kClear };

  // Reads five characters "*", "+" or "-"; nullopt for anything else.
  static std::optional<AttributeMask> Parse(std::string_view text);

  // True when every "+" attribute is set in `attributes` and every "-" one clear.
  bool Matches(const FileAttributes& attributes) const;

  // True when the mask asks for a change of anything but R: A, H and S have
  // no counterpart on Linux to set or clear, and D is what the entry is.
  bool ChangesMoreThanReadOnly() const;

  // Makes the read-only attribute of `path` what the mask says: "+" takes the
  // write permission from everyone, "-" gives it to the owner. Returns
  // kNoError or the OS/2 number of the failure.
  int ApplyReadOnly(const std::filesystem::path& path) const;

 private:
  std::array<Bit, 5> bits_{};  // all kAny
};

}  // namespace host

#endif  // HOST_FILE_ATTRIBUTES_H_
