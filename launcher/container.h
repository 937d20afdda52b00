// The program container: the resources that a launcher carries in its own
// executable file (layout in container_format.h).
#ifndef LAUNCHER_CONTAINER_H_
#define LAUNCHER_CONTAINER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/container_format.h"

namespace launcher {

// Random access to the bytes of a container file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly `length` bytes at `offset` into `out`; false when the bytes
  // cannot all be read.
  virtual bool Read(uint64_t offset, size_t length, char* out) const = 0;
};

// The resources of one container. A file without a payload, with a damaged
// payload or one that cannot be read at all is a container without
// resources: every resource is simply not there. Nothing is ever read outside
// the file, and no buffer is ever larger than the file.
class Container {
 public:
  // The container in the given bytes (a whole file's worth).
  static Container FromBytes(std::string bytes);
  explicit Container(std::unique_ptr<ByteSource> source);

  Container(Container&&) = default;
  Container& operator=(Container&&) = default;

  // The size in bytes of resource `id`, or nullopt when it is not there.
  std::optional<uint32_t> Size(uint16_t id) const;
  // The bytes of resource `id`, or nullopt when it is not there or cannot be
  // read. The caller owns the copy.
  std::optional<std::string> Load(uint16_t id) const;

  // Every resource in index order.
  const std::vector<IndexEntry>& entries() const { return entries_; }
  // Where the payload starts: the size of the file without it (the whole file
  // when it carries no valid payload).
  uint64_t payload_start() const { return payload_start_; }

 private:
  const IndexEntry* Find(uint16_t id) const;

  std::unique_ptr<ByteSource> source_;
  std::vector<IndexEntry> entries_;
  uint64_t payload_start_ = 0;
};

}  // namespace launcher

#endif  // LAUNCHER_CONTAINER_H_
