#include "launcher/container_format.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace launcher {
namespace {

uint64_t ReadLittleEndian(std::span<const unsigned char> bytes, size_t at, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

void AppendLittleEndian(std::string* out, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::optional<PayloadLayout> ParseTrailer(std::span<const unsigned char> trailer,
                                          uint64_t file_size) {
  if (trailer.size() != kTrailerSize || file_size < kTrailerSize) return std::nullopt;
  if (std::memcmp(trailer.data(), kPayloadMagic.data(), kPayloadMagic.size()) != 0) {
    return std::nullopt;
  }
  const uint64_t version = ReadLittleEndian(trailer, 8, 4);
  const uint64_t count = ReadLittleEndian(trailer, 12, 4);
  const uint64_t index_offset = ReadLittleEndian(trailer, 16, 8);
  const uint64_t payload_size = ReadLittleEndian(trailer, 24, 8);
  if (version != kFormatVersion) return std::nullopt;
  if (payload_size < kTrailerSize || payload_size > file_size) return std::nullopt;
  if (count > kMaxEntries) return std::nullopt;
  // The index must fill exactly the space between its start and the trailer,
  // so a count cannot promise more entries than the file holds.
  const uint64_t index_area = payload_size - kTrailerSize;
  if (index_offset > index_area || index_area - index_offset != count * kIndexEntrySize) {
    return std::nullopt;
  }
  PayloadLayout layout;
  layout.payload_start = file_size - payload_size;
  layout.index_start = layout.payload_start + index_offset;
  layout.count = static_cast<uint32_t>(count);
  return layout;
}

std::optional<std::vector<IndexEntry>> ParseIndex(std::span<const unsigned char> index,
                                                  const PayloadLayout& layout) {
  if (index.size() != uint64_t{layout.count} * kIndexEntrySize) return std::nullopt;
  const uint64_t area = layout.index_start - layout.payload_start;
  std::vector<IndexEntry> entries;
  entries.reserve(layout.count);
  std::unordered_set<uint16_t> ids;
  for (size_t at = 0; at < index.size(); at += kIndexEntrySize) {
    const auto id = static_cast<uint16_t>(ReadLittleEndian(index, at, 2));
    const uint64_t reserved = ReadLittleEndian(index, at + 2, 2);
    const uint64_t size = ReadLittleEndian(index, at + 4, 4);
    const uint64_t offset = ReadLittleEndian(index, at + 8, 8);
    if (reserved != 0) return std::nullopt;
    if (size > area || offset > area - size) return std::nullopt;
    if (!ids.insert(id).second) return std::nullopt;
    entries.push_back({id, static_cast<uint32_t>(size), layout.payload_start + offset});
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
  std::string index;
  for (const Resource& resource : resources) {
    AppendLittleEndian(&index, resource.id, 2);
    AppendLittleEndian(&index, 0, 2);
    AppendLittleEndian(&index, resource.bytes.size(), 4);
    AppendLittleEndian(&index, payload.size(), 8);
    payload += resource.bytes;
  }
  const uint64_t index_offset = payload.size();
  payload += index;
  payload += kPayloadMagic;
  AppendLittleEndian(&payload, kFormatVersion, 4);
  AppendLittleEndian(&payload, resources.size(), 4);
  AppendLittleEndian(&payload, index_offset, 8);
  AppendLittleEndian(&payload, payload.size() + 8, 8);
  return payload;
}

}  // namespace launcher
