/*
 * Packs small containers in memory and compares their whole listing as text, so a change of
 * column, wording or order fails the test. FramedImage builds the tokenised images, EncodePayload
 * puts them behind three bytes that take the executable's place, and Container::FromBytes reads
 * the result back. The same frame then serves to check TokenisedImageVersion by itself.
 */
#include "container/container_listing.h"

#include <gtest/gtest.h>

#include <string>

#include "container/program_directory.h"
#include "container/tokenised_image.h"

namespace container {
namespace {

// The frame of a tokenised image around `body`, with the version text after
// the first mark, as the interpreter lays it out.
std::string FramedImage(const std::string& version, const std::string& body) {
  // The widths add up to 32 + 48 + 32 = 112 bytes, so the four bytes of "body" make the 116 in the
  // listings below.
  std::string mark = "Regina's Internal Format\r\n";
  mark.resize(32, '\0');
  std::string field = version;
  field.resize(48, '\0');
  return mark + field + body + mark;
}

TEST(ContainerListingTest, SaysWhatEachResourceIs) {
  const std::string image = FramedImage("REXX-Regina_3.6(MT) 5.00 31 Dec 2011", "body");
  const Container library =
      Container::FromBytes("ELF" + EncodePayload({{1, image},
                                                  {2, "not tokenised"},
                                                  {1, "say 'hi'\n", ResourceKind::kSource},
                                                  {998, "help\n"},
                                                  {999, EncodeDirectory({"hello", "other"})},
                                                  {5, "extra"}}));
  // The directory names images 1 and 2, so 2 keeps its name although it has no frame, while 5 has
  // neither name nor frame and is raw bytes. The order is by id, not the order of packing.
  EXPECT_EQ(DescribeContainer(library),
            "id    size  checksum  content\n"
            "1       116  ok        program image \"hello\", made by REXX-Regina_3.6(MT) 5.00 31 "
            "Dec 2011\n"
            "1         9  ok        source text of \"hello\"\n"
            "2        13  ok        program image \"other\", not in the interpreter's tokenised "
            "form\n"
            "5         5  ok        raw bytes\n"
            "998       5  ok        help text\n"
            "999      52  ok        program directory, 2 programs\n");
  EXPECT_TRUE(AllResourcesIntact(library));

  std::string damaged = "ELF" + EncodePayload({{1, image}, {2, "raw"}});
  // Byte 40 of the image is inside its version field (bytes 32 to 79), so both marks stay whole
  // and only the checksum shows the damage.
  damaged[3 + 40] ^= 1;
  const Container single = Container::FromBytes(damaged);
  EXPECT_EQ(DescribeContainer(single),
            "id    size  checksum  content\n"
            "1       116  DAMAGED   program image\n"
            "2         3  ok        raw bytes\n");
  EXPECT_FALSE(AllResourcesIntact(single));
}

TEST(TokenisedImageVersionTest, ReadsTheVersionField) {
  EXPECT_EQ(TokenisedImageVersion(FramedImage("REXX-Regina_3.6(MT)", "x")), "REXX-Regina_3.6(MT)");
  EXPECT_EQ(TokenisedImageVersion(FramedImage("", "x")), std::nullopt);
  EXPECT_EQ(TokenisedImageVersion(FramedImage("bad\x01", "x")), std::nullopt);
  EXPECT_EQ(TokenisedImageVersion("say 'source'"), std::nullopt);
}

}  // namespace
}  // namespace container
