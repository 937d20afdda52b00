#include "host/file_attributes.h"

#include <system_error>

#include "host/os2_error.h"

namespace host {
namespace {

enum Position { kArchive, kDirectory, kHidden, kReadOnly, kSystem };

}  // namespace

std::optional<AttributeMask> AttributeMask::Parse(std::string_view text) {
  if (text.size() != 5) return std::nullopt;
  AttributeMask mask;
  for (size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '*':
        mask.bits_[i] = Bit::kAny;
        break;
      case '+':
        mask.bits_[i] = Bit::kSet;
        break;
      case '-':
        mask.bits_[i] = Bit::kClear;
        break;
      default:
        return std::nullopt;
    }
  }
  return mask;
}

bool AttributeMask::Matches(const FileAttributes& attributes) const {
  const bool values[] = {attributes.archive, attributes.directory, attributes.hidden,
                         attributes.read_only, attributes.system};
  for (size_t i = 0; i < bits_.size(); ++i) {
    if (bits_[i] == Bit::kSet && !values[i]) return false;
    if (bits_[i] == Bit::kClear && values[i]) return false;
  }
  return true;
}

bool AttributeMask::ChangesMoreThanReadOnly() const {
  for (size_t i = 0; i < bits_.size(); ++i) {
    if (i != kReadOnly && bits_[i] != Bit::kAny) return true;
  }
  return false;
}

int AttributeMask::ApplyReadOnly(const std::filesystem::path& path) const {
  namespace fs = std::filesystem;
  std::error_code error;
  switch (bits_[kReadOnly]) {
    case Bit::kAny:
      return kNoError;
    case Bit::kSet:
      fs::permissions(path,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove, error);
      break;
    case Bit::kClear:
      fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, error);
      break;
  }
  return Os2ErrorFor(error);
}

}  // namespace host
