#pragma once

#include <cstdint>
#include <string>

class CAssembly;
class CKavrellException;

// Console reports of diagnostics. Recording a diagnostic means appending its record to
// the error list of the last source-line record of the program list; with no line read
// yet the record is dropped.

// "ERROR n in file, line l, text[, extra]". Records nothing: the caller does.
void ReportError(CAssembly& assembly, uint32_t number, const std::string& extra,
                 const std::string& file, int32_t line);
// "WARNING n in file[, line l], text"; records (column, n, "") when record is set.
void ReportWarning(CAssembly& assembly, uint32_t number, const std::string& file,
                   int32_t line, int32_t column, bool record);
// Prints the composed message alone and records it with column -1.
void ReportFatal(CAssembly& assembly, uint32_t number, const std::string& extra);
// The driver's handling of a diagnostic that reached it: status 3 (unless 1), the
// message, then "Assembly stopped" unless it is 225 or 229.
void ReportException(CAssembly& assembly, const CKavrellException& diagnostic);
