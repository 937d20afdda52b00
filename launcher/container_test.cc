#include "launcher/container.h"

#include <gtest/gtest.h>

#include <functional>

#include "launcher/container_file.h"

namespace launcher {
namespace {

const std::string kExecutable =
    "\x7f"
    "ELF pretend executable image";

std::string ValidFile() {
  return kExecutable +
         EncodePayload({{1, "first image"}, {999, std::string(52, 'd')}, {998, "help\n"}, {7, ""}});
}

void PutLittleEndian(std::string* bytes, size_t at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i)
    (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Offsets of the trailer fields and of index entry `n`, counted from the end
// of the file (the layout of ValidFile: four entries).
size_t TrailerField(const std::string& file, size_t field) {
  return file.size() - kTrailerSize + field;
}
size_t EntryField(const std::string& file, size_t n, size_t field) {
  return file.size() - kTrailerSize - 4 * kIndexEntrySize + n * kIndexEntrySize + field;
}

TEST(ContainerTest, ReadsBackWhatWasPacked) {
  Container container = Container::FromBytes(ValidFile());
  EXPECT_EQ(container.Load(1), "first image");
  EXPECT_EQ(container.Load(998), "help\n");
  EXPECT_EQ(container.Size(999), 52u);
  EXPECT_EQ(container.Load(7), "");  // a resource of size 0 is there
  EXPECT_EQ(container.Size(7), 0u);
  EXPECT_EQ(container.Load(2), std::nullopt);
  EXPECT_EQ(container.Size(2), std::nullopt);
  EXPECT_EQ(container.payload_start(), kExecutable.size());
  ASSERT_EQ(container.entries().size(), 4u);
  EXPECT_EQ(container.entries()[1].id, 999);
}

TEST(ContainerTest, AFileWithoutPayloadHasNoResources) {
  for (const std::string& file : {std::string(), kExecutable, std::string(31, 'x')}) {
    Container container = Container::FromBytes(file);
    EXPECT_EQ(container.Load(1), std::nullopt) << file.size();
    EXPECT_TRUE(container.entries().empty());
    EXPECT_EQ(container.payload_start(), file.size());
  }
}

TEST(ContainerTest, AMissingFileHasNoResources) {
  Container container = OpenContainerFile("/nonexistent/plover");
  EXPECT_EQ(container.Load(1), std::nullopt);
  Container folder = OpenContainerFile("/");
  EXPECT_EQ(folder.Load(1), std::nullopt);
}

// Every damaged payload is a container without resources: nothing of a
// lying index is trusted, and no read leaves the file.
TEST(ContainerTest, DamagedPayloadsHaveNoResources) {
  struct Damage {
    const char* what;
    std::function<void(std::string*)> apply;
  };
  const Damage damages[] = {
      {"last byte cut", [](std::string* f) { f->pop_back(); }},
      {"trailer cut in half", [](std::string* f) { f->resize(f->size() - kTrailerSize / 2); }},
      {"index cut", [](std::string* f) { f->erase(EntryField(*f, 2, 0), kIndexEntrySize); }},
      {"magic changed", [](std::string* f) { (*f)[TrailerField(*f, 0)] ^= 1; }},
      {"version 2", [](std::string* f) { PutLittleEndian(f, TrailerField(*f, 8), 2, 4); }},
      {"count one too many",
       [](std::string* f) { PutLittleEndian(f, TrailerField(*f, 12), 5, 4); }},
      {"count one too few", [](std::string* f) { PutLittleEndian(f, TrailerField(*f, 12), 3, 4); }},
      {"huge count",
       [](std::string* f) { PutLittleEndian(f, TrailerField(*f, 12), 0xFFFFFFFF, 4); }},
      {"index offset past the trailer",
       [](std::string* f) { PutLittleEndian(f, TrailerField(*f, 16), 1 << 20, 8); }},
      {"index offset wraps around",
       [](std::string* f) { PutLittleEndian(f, TrailerField(*f, 16), ~uint64_t{0}, 8); }},
      {"payload larger than the file",
       [](std::string* f) { PutLittleEndian(f, TrailerField(*f, 24), f->size() + 1, 8); }},
      {"payload smaller than a trailer",
       [](std::string* f) { PutLittleEndian(f, TrailerField(*f, 24), 16, 8); }},
      {"payload size shifted by one",
       [](std::string* f) {
         PutLittleEndian(f, TrailerField(*f, 24), f->size() - kExecutable.size() - 1, 8);
       }},
      {"size reaches into the index",
       [](std::string* f) { PutLittleEndian(f, EntryField(*f, 0, 4), 200, 4); }},
      {"size of 4 GiB - 1",
       [](std::string* f) { PutLittleEndian(f, EntryField(*f, 0, 4), 0xFFFFFFFF, 4); }},
      {"offset past the resources",
       [](std::string* f) { PutLittleEndian(f, EntryField(*f, 0, 8), 1000, 8); }},
      {"offset wraps around",
       [](std::string* f) { PutLittleEndian(f, EntryField(*f, 0, 8), ~uint64_t{0} - 2, 8); }},
      {"ranges overlap", [](std::string* f) { PutLittleEndian(f, EntryField(*f, 1, 8), 5, 8); }},
      {"id twice", [](std::string* f) { PutLittleEndian(f, EntryField(*f, 2, 0), 1, 2); }},
      {"reserved field used",
       [](std::string* f) { PutLittleEndian(f, EntryField(*f, 0, 2), 1, 2); }},
  };
  for (const Damage& damage : damages) {
    std::string file = ValidFile();
    damage.apply(&file);
    Container container = Container::FromBytes(file);
    EXPECT_EQ(container.Load(1), std::nullopt) << damage.what;
    EXPECT_EQ(container.Load(999), std::nullopt) << damage.what;
    EXPECT_TRUE(container.entries().empty()) << damage.what;
    EXPECT_EQ(container.payload_start(), file.size()) << damage.what;
  }
}

}  // namespace
}  // namespace launcher
