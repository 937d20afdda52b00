// The byte layout of the program container: the payload that the packer appends
// behind the launcher's executable image and that the launcher reads back from
// its own file. container_format.md describes the same layout in prose; this
// header is the one place in the code that knows it.
//
//   file:     [executable image][payload]
//   payload:  [resource bytes ...][index entry] x count[trailer]
//   entry:    id u16 | reserved u16 (0) | size u32 | offset u64 (from payload start)
//   trailer:  magic[8] "PLOVERPK" | version u32 (1) | count u32
//             | index offset u64 (from payload start) | payload size u64
//
// Every number is little-endian. The trailer is the last kTrailerSize bytes of
// the file; the payload size tells where the payload starts.
#ifndef LAUNCHER_CONTAINER_FORMAT_H_
#define LAUNCHER_CONTAINER_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

inline constexpr std::string_view kPayloadMagic = "PLOVERPK";
inline constexpr uint32_t kFormatVersion = 1;
inline constexpr size_t kTrailerSize = 32;
inline constexpr size_t kIndexEntrySize = 16;
// Ids are 16 bits wide, so an index that holds more entries than there are ids
// necessarily repeats one.
inline constexpr uint64_t kMaxEntries = 65536;

// Resource ids with a fixed meaning; images are 1..n.
inline constexpr uint16_t kFirstImageId = 1;
inline constexpr uint16_t kHelpTextId = 998;          // HELP_TEXT_ID
inline constexpr uint16_t kProgramDirectoryId = 999;  // PROGRAM_DIRECTORY_ID
// A program directory is an array of entries of this size, each beginning
// with the program's name and a terminating zero (DIRECTORY_ENTRY_SIZE).
inline constexpr size_t kDirectoryEntrySize = 26;
inline constexpr size_t kMaxProgramNameLength = kDirectoryEntrySize - 1;

// Where the payload lies in a file, from a trailer that checked out.
struct PayloadLayout {
  uint64_t payload_start = 0;  // absolute file offset
  uint64_t index_start = 0;    // absolute file offset
  uint32_t count = 0;          // index entries
};

// One resource as the index records it, with its absolute file offset.
struct IndexEntry {
  uint16_t id = 0;
  uint32_t size = 0;
  uint64_t offset = 0;
};

// Checks the trailer (exactly the last kTrailerSize bytes of a file of
// file_size bytes). nullopt when the magic, the version or any size or offset
// is inconsistent with the file.
std::optional<PayloadLayout> ParseTrailer(std::span<const unsigned char> trailer,
                                          uint64_t file_size);

// Decodes the index (exactly layout.count * kIndexEntrySize bytes read from
// layout.index_start). nullopt when any entry lies: a reserved field that is
// not zero, a range outside the resource area, two ranges that overlap, or an
// id that appears twice. The entries come back in index order.
std::optional<std::vector<IndexEntry>> ParseIndex(std::span<const unsigned char> index,
                                                  const PayloadLayout& layout);

// A resource for the packer to write.
struct Resource {
  uint16_t id = 0;
  std::string bytes;
};

// The payload holding the resources in the order given.
// REQUIRES: distinct ids, each resource smaller than 4 GiB.
std::string EncodePayload(const std::vector<Resource>& resources);

}  // namespace launcher

#endif  // LAUNCHER_CONTAINER_FORMAT_H_
