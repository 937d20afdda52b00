// The program's data queue as the host reaches it from outside the program:
// lines put on it (a command's output, a caller's queue handed to the
// program it calls) and every line taken off it again. The interpreter keeps
// one queue per thread, so a program called on another thread gets the
// caller's lines this way and gives back what is left.
#ifndef HOST_DATA_QUEUE_H_
#define HOST_DATA_QUEUE_H_

#include <string>
#include <string_view>
#include <vector>

namespace host {

// The queue the running program uses now (RXQUEUE('SET') changes it);
// "SESSION" when no program runs or the interpreter does not say.
std::string CurrentQueue();

// Adds `lines` to `queue`: each to its end, or with `lifo` each to its front
// (so the last is pulled first). False when the interpreter refuses one.
bool AddToQueue(std::string_view queue, const std::vector<std::string>& lines, bool lifo);

// Takes every line off `queue`, in the order PULL would read them; empty
// when it holds none.
std::vector<std::string> TakeQueue(std::string_view queue);

}  // namespace host

#endif  // HOST_DATA_QUEUE_H_
