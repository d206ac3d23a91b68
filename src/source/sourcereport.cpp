/*
 * Turns a diagnostic into console output and an error entry on a program-list record. A caller
 * builds a place, either from a known record or from the tail of the list, and hands it to
 * ReportDiagnostic, which writes to the console before it attaches the entry. ReportFatal takes no
 * place and uses the tail itself.
 */
#include "source/sourcereport.h"

#include <stdexcept>

#include "diagnostics/errorinfo.h"
#include "diagnostics/messages.h"
#include "diagnostics/report.h"
#include "source/source.h"
#include "source/sourcecontext.h"

namespace {

// Attaches a diagnostic to the record of its source line; none before any line was read.
void Attach(CSourceContext& context, CListPosition record, CErrorInfo info) {
  if (record == kNoPosition) return;
  context.programList.AddErrorAt(record, info);
}

}  // namespace

CDiagnosticPlace PlaceOfRecord(const CSourceContext& context, CListPosition record,
                               int32_t column) {
  // The position is checked before the list is asked for its file index and line number; a record
  // equal to the count already throws.
  if (record >= context.programList.GetCount()) throw std::out_of_range("program list position");
  const int32_t fileIndex = context.programList.FileIndexAt(record);
  CDiagnosticPlace place;
  // A negative index, one past the source table or an empty slot leaves the file name empty, while
  // line, column and record are still filled in.
  if (fileIndex >= 0 && static_cast<size_t>(fileIndex) < context.sources.size() &&
      context.sources[static_cast<size_t>(fileIndex)]) {
    place.file = context.sources[static_cast<size_t>(fileIndex)]->fullPath;
  }
  place.line = context.programList.LineNumberAt(record);
  place.column = column;
  place.record = record;
  return place;
}

CDiagnosticPlace PlaceOfLastLine(const CSourceContext& context, std::string file, int32_t line,
                                 int32_t column) {
  return CDiagnosticPlace{std::move(file), line, column,
                          context.programList.GetTailPosition()};
}

void ReportDiagnostic(CSourceContext& context, uint32_t number, const std::string& extra,
                      const CDiagnosticPlace& place) {
  context.console.Write(DiagnosticLine(number, extra, place.file, place.line));
  const bool warning = IsWarning(number);
  Attach(context, place.record,
         CErrorInfo{place.column, static_cast<int32_t>(number), warning ? "" : extra});
}

void ReportFatal(CSourceContext& context, uint32_t number, const std::string& extra) {
  const std::string message = FatalMessage(number, extra);
  context.console.Write(message + "\n");
  Attach(context, context.programList.GetTailPosition(),
         CErrorInfo{-1, static_cast<int32_t>(number), message, true});
}
