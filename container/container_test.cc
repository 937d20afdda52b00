/*
 * Checks how a container is read from bytes and from a file. ValidFile packs four resources behind
 * a short executable; the damage table changes one thing in a fresh copy of it and expects a
 * container without resources. The helpers find the trailer and the index by counting back from
 * the end of the file, so they hold only for that layout of four entries. The remaining tests
 * cover damage that costs a single resource, source text beside an image, and the status that
 * explains an empty container.
 */
#include "container/container.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "container/container_file.h"
#include "container/crc32c.h"

namespace container {
namespace {

// Two literals, because E is a hexadecimal digit: written as one, the escape would run on into the
// text.
const std::string kExecutable =
    "\x7f"
    "ELF pretend executable image";

// The contents are 11, 52, 5 and 0 bytes long, 68 in all, and lie in this order, which is also the
// order of the index entries. The cases below rely on both: entry 0 is image 1, entry 1 the
// directory, entry 2 the help text.
std::string ValidFile() {
  return kExecutable +
         EncodePayload({{1, "first image"}, {999, std::string(52, 'd')}, {998, "help\n"}, {7, ""}});
}

void PutLittleEndian(std::string* bytes, size_t at, uint64_t value, size_t width) {
  // Lowest byte first: 5 in a width of 4 is written as 05 00 00 00. The bytes are overwritten in
  // place, so the field must already lie inside the string.
  for (size_t i = 0; i < width; ++i)
    (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Offsets of the trailer fields and of index entry `n`, counted from the end
// of the file (the layout of ValidFile: four entries).
size_t TrailerField(const std::string& file, size_t field) {
  // The tests use the fields at 0 (magic), 8 (version), 12 (count), 16 (index offset) and 24
  // (payload size).
  return file.size() - kTrailerSize + field;
}
size_t EntryField(const std::string& file, size_t n, size_t field) {
  // The 4 is the number of entries ValidFile writes, not the count in the trailer, so the offset
  // stays right after a case has changed that count. Within an entry the id is at 0, the kind at
  // 2, the size at 4, the offset at 8 and the reserved field at 20.
  return file.size() - kTrailerSize - 4 * kIndexEntrySize + n * kIndexEntrySize + field;
}

// Writes the index's checksum again after an entry was changed, so that the
// entry's own checks are what the reader meets.
void Reseal(std::string* file) {
  const size_t entries = EntryField(*file, 0, 0);
  // The checksum stands in the index header, ahead of the entries it covers, so storing it does
  // not change its own input.
  PutLittleEndian(file, entries - kIndexHeaderSize,
                  Crc32c(std::string_view(*file).substr(entries, 4 * kIndexEntrySize)), 4);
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
  // The payload begins where the executable ends; a packer can cut there to get the bare
  // executable back.
  EXPECT_EQ(container.payload_start(), kExecutable.size());
  ASSERT_EQ(container.entries().size(), 4u);
  // Entries keep the order of packing: 999 comes second, ahead of 998 and 7.
  EXPECT_EQ(container.entries()[1].id, 999);
}

TEST(ContainerTest, AFileWithoutPayloadHasNoResources) {
  // Empty, long enough but without the magic, and too short: the trailer's last field starts at 24
  // and takes 8 bytes, so 31 bytes cannot hold one.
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
  // A directory exists but has no bytes to read as a file; it must give an empty container as
  // well.
  Container folder = OpenContainerFile("/");
  EXPECT_EQ(folder.Load(1), std::nullopt);
}

// Every damaged payload is a container without resources: nothing of a
// lying index is trusted, and no read leaves the file.
TEST(ContainerTest, DamagedPayloadsHaveNoResources) {
  struct Damage {
    const char* what;
    std::function<void(std::string*)> apply;
    // The default fits damage behind an intact magic. Cases that move or change the magic name
    // kNoPayload instead, since nothing then marks the file as having a payload.
    Container::Status status = Container::Status::kInvalid;
    bool other_version = false;
  };
  const Damage damages[] = {
      {"last byte cut", [](std::string* f) { f->pop_back(); }, Container::Status::kNoPayload},
      {"trailer cut in half", [](std::string* f) { f->resize(f->size() - kTrailerSize / 2); },
       Container::Status::kNoPayload},
      {"index cut", [](std::string* f) { f->erase(EntryField(*f, 2, 0), kIndexEntrySize); }},
      {"magic changed", [](std::string* f) { (*f)[TrailerField(*f, 0)] ^= 1; },
       Container::Status::kNoPayload},
      {"version 3", [](std::string* f) { PutLittleEndian(f, TrailerField(*f, 8), 3, 4); },
       Container::Status::kInvalid, true},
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
      {"version 1, the format before checksums",
       [](std::string* f) { PutLittleEndian(f, TrailerField(*f, 8), 1, 4); },
       Container::Status::kInvalid, true},
      {"one bit of an entry flipped", [](std::string* f) { (*f)[EntryField(*f, 0, 0)] ^= 2; }},
      {"index checksum flipped", [](std::string* f) { (*f)[EntryField(*f, 0, 0) - 1] ^= 1; }},
      {"size reaches into the index",
       [](std::string* f) {
         // The resources end after 68 bytes, so 200 bytes from the start of the first one run into
         // the index.
         PutLittleEndian(f, EntryField(*f, 0, 4), 200, 4);
         Reseal(f);
       }},
      {"size of 4 GiB - 1",
       [](std::string* f) {
         PutLittleEndian(f, EntryField(*f, 0, 4), 0xFFFFFFFF, 4);
         Reseal(f);
       }},
      {"offset past the resources",
       [](std::string* f) {
         PutLittleEndian(f, EntryField(*f, 0, 8), 1000, 8);
         Reseal(f);
       }},
      {"offset wraps around",
       [](std::string* f) {
         // The offset is 2^64 - 3. Adding the size of 11 wraps around to 8, which looks like a
         // valid end, so a check of the sum alone would let this entry pass.
         PutLittleEndian(f, EntryField(*f, 0, 8), ~uint64_t{0} - 2, 8);
         Reseal(f);
       }},
      {"ranges overlap",
       [](std::string* f) {
         // Image 1 fills bytes 0 to 10 of the payload, so a directory that starts at 5 shares six
         // bytes with it.
         PutLittleEndian(f, EntryField(*f, 1, 8), 5, 8);
         Reseal(f);
       }},
      {"id twice",
       [](std::string* f) {
         // Entry 2, the help text, gets the id of entry 0. Both are of the same kind; an image and
         // a source may share an id, as a later test shows.
         PutLittleEndian(f, EntryField(*f, 2, 0), 1, 2);
         Reseal(f);
       }},
      {"kind unknown",
       [](std::string* f) {
         PutLittleEndian(f, EntryField(*f, 0, 2), 4, 2);
         Reseal(f);
       }},
      {"reserved field used",
       [](std::string* f) {
         PutLittleEndian(f, EntryField(*f, 0, 20), 1, 4);
         Reseal(f);
       }},
      {"directory damaged",
       [](std::string* f) { (*f)[kExecutable.size() + std::string("first image").size()] ^= 4; }},
  };
  // The last case changes the first byte of the directory's content, not the index. Damage there
  // empties the whole container, unlike damage to an image, which the next test shows to cost only
  // that image.
  for (const Damage& damage : damages) {
    std::string file = ValidFile();
    damage.apply(&file);
    Container container = Container::FromBytes(file);
    EXPECT_EQ(container.Load(1), std::nullopt) << damage.what;
    EXPECT_EQ(container.Load(999), std::nullopt) << damage.what;
    EXPECT_TRUE(container.entries().empty()) << damage.what;
    // A payload of another version is refused, but a packer may still drop it.
    EXPECT_EQ(container.payload_start(), damage.other_version ? kExecutable.size() : file.size())
        << damage.what;
    EXPECT_EQ(container.status(), damage.status) << damage.what;
  }
}

TEST(ContainerTest, ADamagedResourceIsNotThereAndTheOthersAre) {
  std::string file = ValidFile();
  file[kExecutable.size() + 3] ^= 0x10;  // inside "first image"
  const Container container = Container::FromBytes(file);
  EXPECT_EQ(container.status(), Container::Status::kValid);
  EXPECT_EQ(container.Load(1), std::nullopt);
  EXPECT_EQ(container.Size(1), 11u);  // still listed, with its size
  // Entries 0 and 2 are image 1 and the help text. The index is unchanged and still valid, so each
  // resource is judged by its own checksum.
  EXPECT_FALSE(container.Intact(container.entries()[0]));
  EXPECT_EQ(container.Load(998), "help\n");
  EXPECT_TRUE(container.Intact(container.entries()[2]));
}

TEST(ContainerTest, SourceTextIsAResourceOfItsOwnKind) {
  const Container container = Container::FromBytes(
      kExecutable + EncodePayload({{1, "image"}, {1, "say 'hi'\n", ResourceKind::kSource}}));
  // Without a kind, Load finds the image, although a source has the same id.
  EXPECT_EQ(container.Load(1), "image");
  EXPECT_EQ(container.Load(1, ResourceKind::kSource), "say 'hi'\n");
  EXPECT_EQ(container.Load(2, ResourceKind::kSource), std::nullopt);
}

TEST(ContainerTest, StatusTellsWhyThereAreNoResources) {
  EXPECT_EQ(Container::FromBytes(kExecutable).status(), Container::Status::kNoPayload);
  EXPECT_EQ(Container::FromBytes(ValidFile()).status(), Container::Status::kValid);
  // A file that cannot be opened has a status of its own, apart from one that was read and holds
  // no payload; open_error then keeps the errno value.
  EXPECT_EQ(OpenContainerFile("/nonexistent/plover").status(), Container::Status::kUnreadable);
  EXPECT_EQ(OpenContainerFile("/nonexistent/plover").open_error(), ENOENT);
}

}  // namespace
}  // namespace container
