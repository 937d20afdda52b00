#include "container/container_format.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "container/crc32c.h"

namespace container {
namespace {

uint64_t ReadLittleEndian(std::span<const unsigned char> bytes, size_t at, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

void AppendLittleEndian(std::string* out, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string_view AsText(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

TrailerCheck ParseTrailer(std::span<const unsigned char> trailer, uint64_t file_size,
                          PayloadLayout* layout) {
  if (trailer.size() != kTrailerSize || file_size < kTrailerSize) return TrailerCheck::kNoMagic;
  if (std::memcmp(trailer.data(), kPayloadMagic.data(), kPayloadMagic.size()) != 0) {
    return TrailerCheck::kNoMagic;
  }
  const uint64_t version = ReadLittleEndian(trailer, 8, 4);
  const uint64_t count = ReadLittleEndian(trailer, 12, 4);
  const uint64_t index_offset = ReadLittleEndian(trailer, 16, 8);
  const uint64_t payload_size = ReadLittleEndian(trailer, 24, 8);
  if (payload_size < kTrailerSize || payload_size > file_size) return TrailerCheck::kInconsistent;
  // Every version keeps the payload's size here, so a packer can drop an old
  // payload it cannot read.
  layout->payload_start = file_size - payload_size;
  if (version != kFormatVersion) return TrailerCheck::kOtherVersion;
  if (count > kMaxEntries) return TrailerCheck::kInconsistent;
  // The index must fill exactly the space between its start and the trailer,
  // so a count cannot promise more entries than the file holds.
  const uint64_t index_area = payload_size - kTrailerSize;
  if (index_offset > index_area ||
      index_area - index_offset != kIndexHeaderSize + count * kIndexEntrySize) {
    return TrailerCheck::kInconsistent;
  }
  layout->payload_start = file_size - payload_size;
  layout->index_start = layout->payload_start + index_offset;
  layout->count = static_cast<uint32_t>(count);
  return TrailerCheck::kValid;
}

uint64_t IndexSize(const PayloadLayout& layout) {
  return kIndexHeaderSize + uint64_t{layout.count} * kIndexEntrySize;
}

std::optional<std::vector<IndexEntry>> ParseIndex(std::span<const unsigned char> index,
                                                  const PayloadLayout& layout) {
  if (index.size() != IndexSize(layout)) return std::nullopt;
  const std::span<const unsigned char> body = index.subspan(kIndexHeaderSize);
  if (ReadLittleEndian(index, 0, 4) != Crc32c(AsText(body))) return std::nullopt;
  const uint64_t area = layout.index_start - layout.payload_start;
  std::vector<IndexEntry> entries;
  entries.reserve(layout.count);
  std::set<std::pair<uint16_t, uint16_t>> seen;
  for (size_t at = 0; at < body.size(); at += kIndexEntrySize) {
    const auto id = static_cast<uint16_t>(ReadLittleEndian(body, at, 2));
    const auto kind = static_cast<uint16_t>(ReadLittleEndian(body, at + 2, 2));
    const uint64_t size = ReadLittleEndian(body, at + 4, 4);
    const uint64_t offset = ReadLittleEndian(body, at + 8, 8);
    const auto crc = static_cast<uint32_t>(ReadLittleEndian(body, at + 16, 4));
    const uint64_t reserved = ReadLittleEndian(body, at + 20, 4);
    if (reserved != 0) return std::nullopt;
    if (kind > kLastResourceKind) return std::nullopt;
    if (size > area || offset > area - size) return std::nullopt;
    if (!seen.insert({id, kind}).second) return std::nullopt;
    entries.push_back({id, static_cast<ResourceKind>(kind), static_cast<uint32_t>(size),
                       layout.payload_start + offset, crc});
  }
  std::vector<const IndexEntry*> by_offset;
  for (const IndexEntry& entry : entries) {
    if (entry.size > 0) by_offset.push_back(&entry);
  }
  std::sort(by_offset.begin(), by_offset.end(),
            [](const IndexEntry* a, const IndexEntry* b) { return a->offset < b->offset; });
  for (size_t i = 1; i < by_offset.size(); ++i) {
    if (by_offset[i - 1]->offset + by_offset[i - 1]->size > by_offset[i]->offset) {
      return std::nullopt;
    }
  }
  return entries;
}

std::string EncodePayload(const std::vector<Resource>& resources) {
  std::string payload;
  std::string entries;
  for (const Resource& resource : resources) {
    AppendLittleEndian(&entries, resource.id, 2);
    AppendLittleEndian(&entries, static_cast<uint16_t>(resource.kind), 2);
    AppendLittleEndian(&entries, resource.bytes.size(), 4);
    AppendLittleEndian(&entries, payload.size(), 8);
    AppendLittleEndian(&entries, Crc32c(resource.bytes), 4);
    AppendLittleEndian(&entries, 0, 4);
    payload += resource.bytes;
  }
  const uint64_t index_offset = payload.size();
  AppendLittleEndian(&payload, Crc32c(entries), 4);
  payload += entries;
  payload += kPayloadMagic;
  AppendLittleEndian(&payload, kFormatVersion, 4);
  AppendLittleEndian(&payload, resources.size(), 4);
  AppendLittleEndian(&payload, index_offset, 8);
  AppendLittleEndian(&payload, payload.size() + 8, 8);
  return payload;
}

}  // namespace container
