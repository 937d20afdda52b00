// The frame of a program image in the interpreter's tokenised form. The
// interpreter ends silently, as if the program had run, when it is given
// bytes of another form, so the launcher checks the frame before it hands an
// image over.
#ifndef CONTAINER_TOKENISED_IMAGE_H_
#define CONTAINER_TOKENISED_IMAGE_H_

#include <optional>
#include <string>
#include <string_view>

namespace container {

// Whether `image` carries the interpreter's mark at both ends.
bool HasTokenisedImageFrame(std::string_view image);

// The interpreter's version that made `image`, as the image records it
// ("REXX-Regina_3.6(MT) 5.00 31 Dec 2011"); nullopt without a frame or a
// readable version.
std::optional<std::string> TokenisedImageVersion(std::string_view image);

}  // namespace container

#endif  // CONTAINER_TOKENISED_IMAGE_H_
