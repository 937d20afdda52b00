#include "launcher/tokenised_image.h"

namespace launcher {
namespace {

// Both ends of a tokenised image carry this text, padded to 32 bytes.
constexpr std::string_view kTokenisedMagic = "Regina's Internal Format\r\n";
constexpr size_t kTokenisedMagicField = 32;

}  // namespace

bool HasTokenisedImageFrame(std::string_view image) {
  if (image.size() < 2 * kTokenisedMagicField) return false;
  return image.starts_with(kTokenisedMagic) &&
         image.substr(image.size() - kTokenisedMagicField).starts_with(kTokenisedMagic);
}

}  // namespace launcher
