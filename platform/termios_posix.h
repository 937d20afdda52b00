// The terminal modes shared by the files of this folder that switch them.
#ifndef PLATFORM_TERMIOS_POSIX_H_
#define PLATFORM_TERMIOS_POSIX_H_

#include <termios.h>

namespace platform {

// `cooked` without echo and line editing, bytes as they come; output
// processing and signals stay as they were.
termios RawModeOf(const termios& cooked);

}  // namespace platform

#endif  // PLATFORM_TERMIOS_POSIX_H_
