#include "host/data_queue.h"

#include "host/rexx_boundary.h"
#include "rexx/api.h"

namespace host {

std::string CurrentQueue() { return FetchInterpreterFact("QUENAME").value_or("SESSION"); }

bool AddToQueue(std::string_view queue, const std::vector<std::string>& lines, bool lifo) {
  std::string name(queue);
  for (const std::string& line : lines) {
    RXSTRING entry;
    MAKERXSTRING(entry, const_cast<char*>(line.data()), line.size());
    if (RexxAddQueue(name.data(), &entry, lifo ? RXQUEUE_LIFO : RXQUEUE_FIFO) != RXQUEUE_OK) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> TakeQueue(std::string_view queue) {
  std::string name(queue);
  std::vector<std::string> lines;
  ULONG count = 0;
  if (RexxQueryQueue(name.data(), &count) != RXQUEUE_OK || count == 0) return lines;
  for (;;) {
    RXSTRING entry;
    MAKERXSTRING(entry, nullptr, 0);
    DATETIME stamp;
    if (RexxPullQueue(name.data(), &entry, &stamp, RXQUEUE_NOWAIT) != RXQUEUE_OK) break;
    lines.emplace_back(entry.strptr ? entry.strptr : "", entry.strptr ? entry.strlength : 0);
    if (entry.strptr) RexxFreeMemory(entry.strptr);
  }
  return lines;
}

}  // namespace host
