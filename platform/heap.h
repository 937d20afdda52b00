// How the process's heap treats memory it is given back.
#ifndef PLATFORM_HEAP_H_
#define PLATFORM_HEAP_H_

namespace platform {

// Keeps memory a program frees for its next allocations instead of handing it
// back to the system at once. The interpreter allocates and frees much for
// each folder of a tree (variable pools of procedures, stems given anew);
// with the C library's defaults the top of the heap went back to the system
// each time and every page of it was faulted in again on the next (a tree of
// 500 folders: 49,000 page faults, 3,500 so). Blocks of a few hundred KiB come
// from the heap too, rather than each from a mapping of its own. What a run
// holds at its largest is not changed.
void KeepFreedHeapMemory();

}  // namespace platform

#endif  // PLATFORM_HEAP_H_
