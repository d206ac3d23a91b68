#include <time.h>

#include "platform/localtime.h"

bool LocalBrokenDownTime(std::time_t now, std::tm& tm) { return ::localtime_r(&now, &tm) != nullptr; }
