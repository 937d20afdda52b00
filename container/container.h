// The program container: the resources that a launcher carries in its own
// executable file (layout in container_format.h).
#ifndef CONTAINER_CONTAINER_H_
#define CONTAINER_CONTAINER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "container/container_format.h"

namespace container {

// Random access to the bytes of a container file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly `length` bytes at `offset` into `out`; false when the bytes
  // cannot all be read.
  virtual bool Read(uint64_t offset, size_t length, char* out) const = 0;
  // The errno of a file that could not be opened at all; 0 otherwise.
  virtual int open_error() const { return 0; }
};

// The resources of one container. A file without a payload, with a damaged
// payload or one that cannot be read at all is a container without
// resources: every resource is simply not there, and status() says why.
// A resource whose bytes do not match their checksum is not there either; a
// damaged program directory makes the whole container invalid, so that a
// library never turns into a single program. Nothing is ever read outside
// the file, and no buffer is ever larger than the file.
class Container {
 public:
  enum class Status {
    kValid,
    kUnreadable,  // the file could not be opened or read (see open_error)
    kNoPayload,   // the file carries no container (an executable whose payload was cut off)
    kInvalid,     // a payload that is damaged or of another format version
  };

  // The container in the given bytes (a whole file's worth).
  static Container FromBytes(std::string bytes);
  explicit Container(std::unique_ptr<ByteSource> source);

  Container(Container&&) = default;
  Container& operator=(Container&&) = default;

  Status status() const { return status_; }
  // The errno behind kUnreadable (0 when a read, not the open, failed).
  int open_error() const { return source_->open_error(); }

  // The size in bytes of resource `id`, or nullopt when it is not there.
  std::optional<uint32_t> Size(uint16_t id, ResourceKind kind = ResourceKind::kResource) const;
  // The bytes of resource `id`, or nullopt when it is not there, cannot be
  // read or does not match its checksum. The caller owns the copy.
  std::optional<std::string> Load(uint16_t id, ResourceKind kind = ResourceKind::kResource) const;
  // Whether the bytes of `entry` can be read and match their checksum.
  bool Intact(const IndexEntry& entry) const;

  // Every resource in index order.
  const std::vector<IndexEntry>& entries() const { return entries_; }
  // Where the payload starts: the size of the file without it (the whole file
  // when it carries no payload, or a damaged one; a payload of another
  // format version still counts).
  uint64_t payload_start() const { return payload_start_; }

 private:
  const IndexEntry* Find(uint16_t id, ResourceKind kind) const;
  std::optional<std::string> Read(const IndexEntry& entry) const;

  std::unique_ptr<ByteSource> source_;
  Status status_ = Status::kNoPayload;
  std::vector<IndexEntry> entries_;
  uint64_t payload_start_ = 0;
};

}  // namespace container

#endif  // CONTAINER_CONTAINER_H_
