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
  // Asked for every date a program converts: the year is worked out again
  // only once the local New Year it was good until has come.
  thread_local int year = 0;
  thread_local time_t next_new_year = 0;
  const time_t now = time(nullptr);
  if (year == 0 || now >= next_new_year || now < next_new_year - time_t{367} * 86400) {
    tm fields{};
    if (localtime_r(&now, &fields) == nullptr) return LocalTime{}.year;
    year = fields.tm_year + 1900;
    tm new_year{};
    new_year.tm_year = fields.tm_year + 1;
    new_year.tm_mday = 1;
    new_year.tm_isdst = -1;
    next_new_year = mktime(&new_year);
  }
  return year;
}

}  // namespace platform
