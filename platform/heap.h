// How the process's heap treats memory it is given back.
#ifndef PLATFORM_HEAP_H_
#define PLATFORM_HEAP_H_

namespace platform {

// Keeps memory a program frees for its next allocations instead of handing it
// back to the system at once. The interpreter allocates and frees much for
// each folder of a tree (variable pools of procedures, stems given anew);
// with the C library's defaults the top of the heap went back to the system
// each time and every page of it was faulted in again on the next (a tree of
// 500 folders: 49,000 page faults, 4,600 so). Blocks of up to 1 MiB come
// from the heap too, rather than each from a mapping of its own. The cost:
// up to 4 MiB stay unused at the heap's top (that tree's peak resident memory
// 21 MB instead of 16).
void KeepFreedHeapMemory();

}  // namespace platform

#endif  // PLATFORM_HEAP_H_
