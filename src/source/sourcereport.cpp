#include "source/sourcereport.h"

#include "diagnostics/errorinfo.h"
#include "diagnostics/messages.h"
#include "diagnostics/report.h"
#include "source/source.h"
#include "source/sourcecontext.h"

namespace {

// Attaches a diagnostic to the record of its source line; none before any line was read.
void Attach(CSourceContext& context, CListPosition record, CErrorInfo info) {
  if (record == kNoPosition) return;
  context.programList.GetAt(record).errors.push_back(std::move(info));
}

}  // namespace

CDiagnosticPlace PlaceOfRecord(const CSourceContext& context, CListPosition record,
                               int32_t column) {
  const CInnerFormat& line = context.programList.GetAt(record);
  CDiagnosticPlace place;
  if (line.fileIndex >= 0 && static_cast<size_t>(line.fileIndex) < context.sources.size() &&
      context.sources[static_cast<size_t>(line.fileIndex)]) {
    place.file = context.sources[static_cast<size_t>(line.fileIndex)]->fullPath;
  }
  place.line = line.lineNumber;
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
