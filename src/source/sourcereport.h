#pragma once

#include <cstdint>
#include <string>

#include "program/elements.h"

class CSourceContext;

// The one way a diagnostic of the assembly is reported: its console line, and a CErrorInfo
// record appended to the record of the source line it belongs to in the program list.

// Where a diagnostic of the source belongs: the file and line the console names, the
// column the listing shows, and the source-line record it is attached to (none for the
// warnings about the entry table as a whole).
struct CDiagnosticPlace {
  std::string file;
  int32_t line = -1;
  int32_t column = -1;
  CListPosition record = kNoPosition;
};

// The place of a recorded source line: its file (through the record's file index) and
// line number, with the given column.
CDiagnosticPlace PlaceOfRecord(const CSourceContext& context, CListPosition record,
                               int32_t column);
// The place of the line being read: the last record of the program list.
CDiagnosticPlace PlaceOfLastLine(const CSourceContext& context, std::string file, int32_t line,
                                 int32_t column);

// Reports a diagnostic of the source. An error prints "ERROR n in file, line l, text[,
// extra]" and is recorded with its extra text; a warning prints "WARNING n in file[, line
// l], text" (no line when the place has none) and is recorded without text. Nothing is
// recorded when the place names no record.
void ReportDiagnostic(CSourceContext& context, uint32_t number, const std::string& extra,
                      const CDiagnosticPlace& place);
// Prints the composed message alone and records it on the last line with column -1.
void ReportFatal(CSourceContext& context, uint32_t number, const std::string& extra);
