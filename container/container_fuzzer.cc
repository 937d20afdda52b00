// Feeds arbitrary bytes to the container reader as a whole file. Whatever the
// bytes, the reader must not crash, read outside them or allocate more than
// they hold, and every resource it reports must load with its size or be
// refused for its checksum.
#include <cstddef>
#include <cstdint>
#include <string>

#include "container/container.h"
#include "container/program_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const container::Container container = container::Container::FromBytes(bytes);
  if (container.payload_start() > size) __builtin_trap();
  for (const container::IndexEntry& entry : container.entries()) {
    if (entry.offset < container.payload_start() || entry.offset + entry.size > size) {
      __builtin_trap();
    }
    // A resource loads with exactly its size, or not at all when its bytes do
    // not match their checksum.
    std::optional<std::string> loaded = container.Load(entry.id, entry.kind);
    if (loaded.has_value() != container.Intact(entry)) __builtin_trap();
    if (!loaded) continue;
    if (loaded->size() != entry.size) __builtin_trap();
    if (entry.id == container::kProgramDirectoryId) {
      for (const std::string& name : container::DirectoryNames(*loaded)) {
        if (name.size() > container::kDirectoryEntrySize) __builtin_trap();
        container::NamesEqual(name, "probe");
      }
    }
  }
  return 0;
}
