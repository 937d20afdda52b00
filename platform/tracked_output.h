// Routes the process's standard output and error, when they are its terminal,
// through streams that pass every byte on unchanged and tell an observer what
// reached the terminal, so that the cursor can be tracked instead of asked for.
#ifndef PLATFORM_TRACKED_OUTPUT_H_
#define PLATFORM_TRACKED_OUTPUT_H_

#include <string_view>

namespace platform {

// Called with each piece of bytes, in order, as it reaches the terminal.
using OutputObserver = void (*)(std::string_view bytes);

// REQUIRES: nothing has been written to stdout or stderr yet, and no
// interpreter has started (it writes through whatever `stdout` and `stderr`
// are when it writes).
// Standard output ends line-buffered when it is a terminal and fully buffered
// (4096 bytes) otherwise; standard error stays unbuffered. On the process's
// own terminal, standard output's lines are then held with the screen's
// sequences for at most a frame (terminal_output.h), and standard error's
// bytes go out at once after them; the observer is told of held bytes as
// they are taken, which is the order they reach the terminal in.
void SetUpStandardStreams(OutputObserver observer);

}  // namespace platform

#endif  // PLATFORM_TRACKED_OUTPUT_H_
