/*
 * Checks that an image counts as tokenised only when it begins and ends with a mark of its own.
 */
#include "container/tokenised_image.h"

#include <gtest/gtest.h>

#include <string>

namespace container {
namespace {

TEST(HasTokenisedImageFrameTest, NeedsTheMarkAtBothEnds) {
  const std::string mark = std::string("Regina's Internal Format\r\n") + std::string(6, '\0');
  EXPECT_TRUE(HasTokenisedImageFrame(mark + "body" + mark));
  EXPECT_TRUE(HasTokenisedImageFrame(mark + mark));
  EXPECT_FALSE(HasTokenisedImageFrame(mark + "body"));  // cut short
  EXPECT_FALSE(HasTokenisedImageFrame("say 'source text'\n"));
  EXPECT_FALSE(HasTokenisedImageFrame(""));
  // The mark has only 32 bytes, so this is one mark, which cannot serve as both ends.
  EXPECT_FALSE(HasTokenisedImageFrame(mark.substr(0, 40)));
}

}  // namespace
}  // namespace container
