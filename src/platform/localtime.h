#pragma once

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
