// Feeds arbitrary bytes to the container reader as a whole file. Whatever the
// bytes, the reader must not crash, read outside them or allocate more than
// they hold, and every resource it reports must load with its size or be
// refused for its checksum.
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/container.h"
#include "launcher/program_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const launcher::Container container = launcher::Container::FromBytes(bytes);
  if (container.payload_start() > size) __builtin_trap();
  for (const launcher::IndexEntry& entry : container.entries()) {
    if (entry.offset < container.payload_start() || entry.offset + entry.size > size) {
      __builtin_trap();
    }
    // A resource loads with exactly its size, or not at all when its bytes do
    // not match their checksum.
    std::optional<std::string> loaded = container.Load(entry.id, entry.kind);
    if (loaded.has_value() != container.Intact(entry)) __builtin_trap();
    if (!loaded) continue;
    if (loaded->size() != entry.size) __builtin_trap();
    if (entry.id == launcher::kProgramDirectoryId) {
      for (const std::string& name : launcher::DirectoryNames(*loaded)) {
        if (name.size() > launcher::kDirectoryEntrySize) __builtin_trap();
        launcher::NamesEqual(name, "probe");
      }
    }
  }
  return 0;
}
