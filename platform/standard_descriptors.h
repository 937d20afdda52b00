// The three standard descriptors of a process that was started with one of
// them closed: whatever the process opens first would otherwise become
// standard input, output or error (a program reading its input would read
// the executable, its output would land in a file it opened).
#ifndef PLATFORM_STANDARD_DESCRIPTORS_H_
#define PLATFORM_STANDARD_DESCRIPTORS_H_

namespace platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed.
// REQUIRES: called before the process opens anything. Returns false when
// one cannot be opened; the caller should then end without a message, since
// standard error may be the one missing.
bool EnsureStandardDescriptors();

}  // namespace platform

#endif  // PLATFORM_STANDARD_DESCRIPTORS_H_
