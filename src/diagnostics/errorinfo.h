#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/messages.h"

// A diagnostic kept for the listing, attached to the source line it belongs to.
struct CErrorInfo {
  // Column of the statement where the diagnostic was found; -1 when there is none.
  int32_t column = -1;
  int32_t number = -1;
  // The extra text for statement errors, the whole composed message for fatal ones,
  // empty for warnings.
  std::string text;
  // Set by ReportFatal: the text is the whole message as the console showed it.
  bool fatal = false;

  bool IsWarning() const { return ::IsWarning(number); }
};

using CErrorInfoList = std::vector<CErrorInfo>;
