#include "container/crc32c.h"

#include <gtest/gtest.h>

#include <string>

namespace container {
namespace {

// The check values of the CRC-32C definition (RFC 3720, appendix B.4).
TEST(Crc32cTest, KnownValues) {
  EXPECT_EQ(Crc32c(""), 0x00000000u);
  EXPECT_EQ(Crc32c("123456789"), 0xE3069283u);
  EXPECT_EQ(Crc32c(std::string(32, '\0')), 0x8A9136AAu);
  EXPECT_EQ(Crc32c(std::string(32, '\xff')), 0x62A8AB43u);
}

// Eight bytes at a time and the bytes left over agree with one byte at a
// time, whatever the length and alignment, on both sides of the length from
// which the processor's instruction is used.
TEST(Crc32cTest, EveryLengthAgreesWithTheBytewiseDefinition) {
  std::string bytes;
  for (int i = 0; i < 2400; ++i) bytes.push_back(static_cast<char>(i * 37 + (i >> 3)));
  for (size_t start = 0; start < 8; ++start) {
    for (size_t length = 0; start + length <= bytes.size();
         length += length >= 2030 && length < 2060 ? 1 : 13) {
      uint32_t crc = ~uint32_t{0};
      for (size_t i = start; i < start + length; ++i) {
        crc ^= static_cast<unsigned char>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
      }
      EXPECT_EQ(Crc32c(std::string_view(bytes).substr(start, length)), ~crc)
          << start << " " << length;
    }
  }
}

}  // namespace
}  // namespace container
