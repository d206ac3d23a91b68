#pragma once

#include <ctime>
#include <optional>
#include <string>

// A local date and time, as the listing header shows it.
struct CLocalTime {
  int year = 1970;
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int weekday = 4;  // 0 Sunday to 6 Saturday
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The current local time of the machine.
CLocalTime LocalNow();

// The system's thread-safe conversion of a time to local broken-down time (localtime_r on
// POSIX, localtime_s on Windows). False when it fails; `tm` then stays as it was.
bool LocalBrokenDownTime(std::time_t now, std::tm& tm);

// The listing's time, "H:mm:ss" on a 24-hour clock (hours without a leading zero), e.g.
// "9:05:07". Nullopt when a field is out of range.
std::optional<std::string> FormatListingTime(const CLocalTime& t);

// The listing's date, "dddd d/MMM/yyyy" with English day and month names whatever the
// process locale, e.g. "Thursday 17/Dec/2026". Nullopt when a field is out of range.
std::optional<std::string> FormatListingDate(const CLocalTime& t);
