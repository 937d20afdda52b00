#include "launcher/key_sequence.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

using Status = KeyParse::Status;

TEST(ParseKeyTest, ExtendedKeys) {
  struct Case {
    std::string bytes;
    int scan;
  };
  const Case cases[] = {
      {"\x1b[A", 0x48},    {"\x1b[B", 0x50},    {"\x1b[C", 0x4D},    {"\x1b[D", 0x4B},
      {"\x1bOA", 0x48},    {"\x1bOD", 0x4B},    {"\x1b[H", 0x47},    {"\x1b[F", 0x4F},
      {"\x1bOH", 0x47},    {"\x1bOF", 0x4F},    {"\x1b[1~", 0x47},   {"\x1b[4~", 0x4F},
      {"\x1b[7~", 0x47},   {"\x1b[8~", 0x4F},   {"\x1b[2~", 0x52},   {"\x1b[3~", 0x53},
      {"\x1b[5~", 0x49},   {"\x1b[6~", 0x51},   {"\x1bOP", 0x3B},    {"\x1bOQ", 0x3C},
      {"\x1bOR", 0x3D},    {"\x1bOS", 0x3E},    {"\x1b[11~", 0x3B},  {"\x1b[14~", 0x3E},
      {"\x1b[15~", 0x3F},  {"\x1b[17~", 0x40},  {"\x1b[18~", 0x41},  {"\x1b[19~", 0x42},
      {"\x1b[20~", 0x43},  {"\x1b[21~", 0x44},  {"\x1b[23~", 0x85},  {"\x1b[24~", 0x86},
      {"\x1b[[A", 0x3B},   {"\x1b[[E", 0x3F},                         // Linux console F1, F5
      {"\x1b[1;5A", 0x48}, {"\x1b[3;2~", 0x53}, {"\x1b[1;2P", 0x3B},  // with modifiers
  };
  for (const Case& c : cases) {
    KeyParse key = ParseKey(c.bytes + "rest");
    EXPECT_EQ(key.status, Status::kParsed) << c.bytes.substr(1);
    EXPECT_EQ(key.length, c.bytes.size()) << c.bytes.substr(1);
    EXPECT_EQ(key.code, kExtendedKeyPrefix) << c.bytes.substr(1);
    EXPECT_EQ(key.scan, c.scan) << c.bytes.substr(1);
  }
}

TEST(ParseKeyTest, PlainBytesAreKeysOfTheirOwn) {
  for (const std::string& bytes :
       std::vector<std::string>{"a", "\r", "\x03", std::string(1, '\0'), "\xe0", "\xc3\xa9"}) {
    KeyParse key = ParseKey(bytes);
    EXPECT_EQ(key.status, Status::kParsed);
    EXPECT_EQ(key.length, 1u);
    EXPECT_EQ(key.code, static_cast<unsigned char>(bytes[0]));
    EXPECT_EQ(key.scan, 0);
  }
}

TEST(ParseKeyTest, IncompleteSequencesNeedMore) {
  for (const std::string& bytes : std::vector<std::string>{"\x1b", "\x1b[", "\x1bO", "\x1b[1",
                                                           "\x1b[1;", "\x1b[15", "\x1b[["}) {
    EXPECT_EQ(ParseKey(bytes).status, Status::kNeedMore) << bytes.substr(1);
  }
}

TEST(ParseKeyTest, OtherEscapesAreNotOurs) {
  for (const std::string& bytes :
       std::vector<std::string>{"\x1bx", "\x1b\x1b", "\x1bOz", "\x1b[[z", "\x1b[1\x01",
                                "\x1b[" + std::string(20, '1')}) {
    EXPECT_EQ(ParseKey(bytes).status, Status::kNotOurs) << bytes.substr(1);
  }
}

TEST(ParseKeyTest, AnUnknownCompleteSequenceIsOneEscapeKeystroke) {
  for (const std::string& bytes : std::vector<std::string>{"\x1b[99~", "\x1b[200~", "\x1b[5A"}) {
    KeyParse key = ParseKey(bytes + "x");
    EXPECT_EQ(key.status, Status::kParsed) << bytes.substr(1);
    EXPECT_EQ(key.code, kEscape) << bytes.substr(1);
    EXPECT_EQ(key.scan, 0) << bytes.substr(1);
    EXPECT_EQ(key.length, bytes.size()) << bytes.substr(1);
  }
}

}  // namespace
}  // namespace launcher
