#include "platform/heap.h"

#include <malloc.h>

namespace platform {
namespace {

// Free memory at the top of the heap is given back beyond this much: a
// tree's folders each free far less, and little stays unused for long.
constexpr int kTrimThreshold = 4 * 1024 * 1024;
// Blocks of at least this size get a mapping of their own, given back when freed.
constexpr int kMappingThreshold = 1024 * 1024;

}  // namespace

void KeepFreedHeapMemory() {
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_MMAP_THRESHOLD, kMappingThreshold);
}

}  // namespace platform
