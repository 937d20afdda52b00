// What a container holds, as a person reads it: one line per resource with
// its id, its size, whether its checksum holds and what it is. ploverc
// --list prints it, and so does a packed executable started with
// PLOVER_INFO=1 in its environment.
#ifndef CONTAINER_CONTAINER_LISTING_H_
#define CONTAINER_CONTAINER_LISTING_H_

#include <string>

#include "container/container.h"

namespace container {

// The listing of a valid container: a heading line, then one line per
// resource in order of id (a source after its image), each ended by '\n'.
// For example
//     id    size  checksum  content
//     1     1192  ok        program image "hello", made by REXX-Regina_3.6(MT) 5.00 31 Dec 2011
//     1      310  ok        source text of "hello"
//     999     26  ok        program directory, 1 program
std::string DescribeContainer(const Container& container);

// Whether every resource of the container is intact.
bool AllResourcesIntact(const Container& container);

}  // namespace container

#endif  // CONTAINER_CONTAINER_LISTING_H_
