// The byte layout of the program container: the payload that the packer appends
// behind the launcher's executable image and that the launcher reads back from
// its own file. container_format.md describes the same layout in prose; this
// header is the one place in the code that knows it.
//
//   file:     [executable image][payload]
//   payload:  [resource bytes ...][index][trailer]
//   index:    crc u32 (of the entries) | entry x count
//   entry:    id u16 | kind u16 | size u32 | offset u64 (from payload start)
//             | crc u32 (of the resource's bytes) | reserved u32 (0)
//   trailer:  magic[8] "PLOVERPK" | version u32 (2) | count u32
//             | index offset u64 (from payload start) | payload size u64
//
// Every number is little-endian. The trailer is the last kTrailerSize bytes of
// the file; the payload size tells where the payload starts. Checksums are
// CRC-32C (crc32c.h).
#ifndef CONTAINER_CONTAINER_FORMAT_H_
#define CONTAINER_CONTAINER_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace container {

inline constexpr std::string_view kPayloadMagic = "PLOVERPK";
inline constexpr uint32_t kFormatVersion = 2;
inline constexpr size_t kTrailerSize = 32;
inline constexpr size_t kIndexHeaderSize = 4;
inline constexpr size_t kIndexEntrySize = 24;
// Resources are told apart by id and kind, so an index that holds more
// entries than there are such pairs necessarily repeats one.
inline constexpr uint64_t kMaxEntries = uint64_t{65536} * 2;

// Resource ids with a fixed meaning; images are 1..n.
inline constexpr uint16_t kFirstImageId = 1;
inline constexpr uint16_t kHelpTextId = 998;          // HELP_TEXT_ID
inline constexpr uint16_t kProgramDirectoryId = 999;  // PROGRAM_DIRECTORY_ID
// A program directory is an array of entries of this size, each beginning
// with the program's name and a terminating zero (DIRECTORY_ENTRY_SIZE).
inline constexpr size_t kDirectoryEntrySize = 26;
inline constexpr size_t kMaxProgramNameLength = kDirectoryEntrySize - 1;

// What a resource holds beside its id.
enum class ResourceKind : uint16_t {
  kResource = 0,  // the resource of that id: an image, the help text, the directory, raw bytes
  kSource = 1,    // the REXX source text of the program image of that id
  // A file the program reads (ploverc --include): its bytes, and its path as
  // given, under the same id (1..n).
  kIncludedFile = 2,
  kIncludedFileName = 3,
};
inline constexpr uint16_t kLastResourceKind = 3;

// Where the payload lies in a file, from a trailer that checked out.
struct PayloadLayout {
  uint64_t payload_start = 0;  // absolute file offset
  uint64_t index_start = 0;    // absolute file offset
  uint32_t count = 0;          // index entries
};

// One resource as the index records it, with its absolute file offset.
struct IndexEntry {
  uint16_t id = 0;
  ResourceKind kind = ResourceKind::kResource;
  uint32_t size = 0;
  uint64_t offset = 0;
  uint32_t crc = 0;  // of the resource's bytes
};

// What the last kTrailerSize bytes of a file say.
enum class TrailerCheck {
  kValid,         // see the layout
  kNoMagic,       // no container there at all (or one cut short)
  kOtherVersion,  // a container of another format version
  kInconsistent,  // the magic, but sizes or offsets that do not fit the file
};

// Checks the trailer (exactly the last kTrailerSize bytes of a file of
// file_size bytes); fills *layout when valid, and its payload_start also for
// a payload of another version.
TrailerCheck ParseTrailer(std::span<const unsigned char> trailer, uint64_t file_size,
                          PayloadLayout* layout);

// The size in bytes of the index that `layout` describes.
uint64_t IndexSize(const PayloadLayout& layout);

// Decodes the index (exactly IndexSize(layout) bytes read from
// layout.index_start). nullopt when its checksum fails or any entry lies: a
// reserved field that is not zero, a kind it does not know, a range outside
// the resource area, two ranges that overlap, or an id and kind that appear
// twice. The entries come back in index order.
std::optional<std::vector<IndexEntry>> ParseIndex(std::span<const unsigned char> index,
                                                  const PayloadLayout& layout);

// A resource for the packer to write.
struct Resource {
  uint16_t id = 0;
  std::string bytes;
  ResourceKind kind = ResourceKind::kResource;
};

// The payload holding the resources in the order given.
// REQUIRES: distinct ids (per kind), each resource smaller than 4 GiB.
std::string EncodePayload(const std::vector<Resource>& resources);

}  // namespace container

#endif  // CONTAINER_CONTAINER_FORMAT_H_
