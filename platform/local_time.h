// The wall-clock time of this machine's time zone (TZ), broken into fields.
#ifndef PLATFORM_LOCAL_TIME_H_
#define PLATFORM_LOCAL_TIME_H_

#include <chrono>

namespace platform {

struct LocalTime {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..60
};

// The local time of `when` in the process's time zone.
// Any time a file system can hold; a time the C library cannot break into
// fields gives the default LocalTime.
LocalTime ToLocalTime(std::chrono::sys_seconds when);

// The local year right now.
int CurrentLocalYear();

}  // namespace platform

#endif  // PLATFORM_LOCAL_TIME_H_
