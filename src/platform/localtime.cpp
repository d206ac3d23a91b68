#include "platform/localtime.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace {

// The names are written here rather than taken from the C library, whose names follow
// the process locale: the listing header is the same on every machine.
constexpr std::array<const char*, 7> kDayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonthNames = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

CLocalTime LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  LocalBrokenDownTime(now, tm);
  CLocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.weekday = tm.tm_wday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  return t;
}

std::optional<std::string> FormatListingTime(const CLocalTime& t) {
  // A leap second shows as :60, as the C library reports it.
  if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 ||
      t.second > 60) {
    return std::nullopt;
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d", t.hour, t.minute, t.second);
  return std::string(buffer);
}

std::optional<std::string> FormatListingDate(const CLocalTime& t) {
  if (t.weekday < 0 || t.weekday > 6 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > 31 || t.year < 0 || t.year > 9999) {
    return std::nullopt;
  }
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%s %d/%s/%04d", kDayNames[static_cast<size_t>(t.weekday)],
                t.day, kMonthNames[static_cast<size_t>(t.month - 1)], t.year);
  return std::string(buffer);
}
