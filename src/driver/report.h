#pragma once

#include <cstdint>
#include <string>

#include "symbols/elements.h"

class CAssembly;
class CKavrellException;

// Console reports of diagnostics, and the one way a diagnostic is attached to the source
// line it belongs to: a CErrorInfo record appended to that line's record in the program
// list.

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
CDiagnosticPlace PlaceOfRecord(const CAssembly& assembly, CListPosition record,
                               int32_t column);
// The place of the line being read: the last record of the program list.
CDiagnosticPlace PlaceOfLastLine(const CAssembly& assembly, std::string file, int32_t line,
                                 int32_t column);

// Reports a diagnostic of the source. An error prints "ERROR n in file, line l, text[,
// extra]" and is recorded with its extra text; a warning prints "WARNING n in file[, line
// l], text" (no line when the place has none) and is recorded without text. Nothing is
// recorded when the place names no record.
void ReportDiagnostic(CAssembly& assembly, uint32_t number, const std::string& extra,
                      const CDiagnosticPlace& place);
// Prints the composed message alone and records it on the last line with column -1.
void ReportFatal(CAssembly& assembly, uint32_t number, const std::string& extra);
// The driver's handling of a diagnostic that reached it: status 3 (unless 1), the
// message, then "Assembly stopped" unless it is 225 or 229.
void ReportException(CAssembly& assembly, const CKavrellException& diagnostic);
