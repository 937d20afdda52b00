#include "platform/local_time.h"

#include <time.h>

namespace platform {

LocalTime ToLocalTime(std::chrono::sys_seconds when) {
  const time_t seconds = static_cast<time_t>(when.time_since_epoch().count());
  tm fields{};
  if (localtime_r(&seconds, &fields) == nullptr) return LocalTime{};
  return LocalTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                   fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

int CurrentLocalYear() {
  return ToLocalTime(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()))
      .year;
}

}  // namespace platform
