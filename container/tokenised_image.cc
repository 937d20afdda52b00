#include "container/tokenised_image.h"

namespace container {
namespace {

// Both ends of a tokenised image carry this text, padded to 32 bytes.
constexpr std::string_view kTokenisedMagic = "Regina's Internal Format\r\n";
constexpr size_t kTokenisedMagicField = 32;

// The version text follows the mark, zero-terminated within its field.
constexpr size_t kVersionField = 48;

}  // namespace

bool HasTokenisedImageFrame(std::string_view image) {
  if (image.size() < 2 * kTokenisedMagicField) return false;
  return image.starts_with(kTokenisedMagic) &&
         image.substr(image.size() - kTokenisedMagicField).starts_with(kTokenisedMagic);
}

std::optional<std::string> TokenisedImageVersion(std::string_view image) {
  if (!HasTokenisedImageFrame(image) || image.size() < kTokenisedMagicField + kVersionField) {
    return std::nullopt;
  }
  std::string_view field = image.substr(kTokenisedMagicField, kVersionField);
  field = field.substr(0, field.find('\0'));
  if (field.empty()) return std::nullopt;
  for (const char c : field) {
    if (c < 0x20 || c > 0x7e) return std::nullopt;
  }
  return std::string(field);
}

}  // namespace container
