/*
 * Turns diagnostic numbers into console lines and records them on source lines. A caller builds a
 * place with PlaceOfRecord or PlaceOfLastLine and hands it to ReportDiagnostic, which prints first
 * and then attaches the error to the place's record. ReportFatal needs no place and uses the tail
 * of the program list. ReportException sets the status and then reports through ReportFatal.
 */
#include "driver/report.h"

#include <initializer_list>
#include <string_view>
#include <variant>

#include "driver/assembly.h"
#include "driver/kavrellexception.h"
#include "driver/messages.h"
#include "source/source.h"

namespace {

using FormatArg = std::variant<int64_t, std::string_view>;

// Fills a console format of the catalogue: each %d or %s takes the next argument in
// order. A directive without an argument prints nothing, so a report never fails.
std::string Format(uint32_t formatNumber, std::initializer_list<FormatArg> args) {
  const std::string format = MessageText(formatNumber);
  // "%d in %s" with 7 and "a.asc" gives "7 in a.asc". A '%' before another character is copied as
  // it stands, and surplus arguments are ignored.
  std::string out;
  out.reserve(format.size() + 64);
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() &&
        (format[i + 1] == 'd' || format[i + 1] == 's')) {
      if (next != args.end()) {
        if (const auto* n = std::get_if<int64_t>(&*next)) {
          out += std::to_string(*n);
        } else {
          out += std::get<std::string_view>(*next);
        }
        ++next;
      }
      ++i;
    } else {
      out.push_back(format[i]);
    }
  }
  return out;
}

// Attaches a diagnostic to the record of its source line; none before any line was read.
void Attach(CAssembly& assembly, CListPosition record, CErrorInfo info) {
  if (record == kNoPosition) return;
  assembly.programList.GetAt(record).errors.push_back(std::move(info));
}

}  // namespace

CDiagnosticPlace PlaceOfRecord(const CAssembly& assembly, CListPosition record,
                               int32_t column) {
  // The record must name a line: kNoPosition is not tested here, as it is in Attach.
  const CInnerFormat& line = assembly.programList.GetAt(record);
  CDiagnosticPlace place;
  // A file index outside the source list, or an empty slot in it, leaves the file name empty.
  if (line.fileIndex >= 0 && static_cast<size_t>(line.fileIndex) < assembly.sources.size() &&
      assembly.sources[static_cast<size_t>(line.fileIndex)]) {
    place.file = assembly.sources[static_cast<size_t>(line.fileIndex)]->fullPath;
  }
  place.line = line.lineNumber;
  place.column = column;
  place.record = record;
  return place;
}

CDiagnosticPlace PlaceOfLastLine(const CAssembly& assembly, std::string file, int32_t line,
                                 int32_t column) {
  return CDiagnosticPlace{std::move(file), line, column,
                          assembly.programList.GetTailPosition()};
}

void ReportDiagnostic(CAssembly& assembly, uint32_t number, const std::string& extra,
                      const CDiagnosticPlace& place) {
  const std::string text = MessageText(number);
  const bool warning = IsWarning(number);
  // Line -1 is the default of a place and selects the format without a line number.
  if (warning && place.line == -1) {
    assembly.console.Write(Format(kMsgFmtWarning, {int64_t{number}, place.file, text}));
  } else if (warning) {
    assembly.console.Write(
        Format(kMsgFmtWarningLine, {int64_t{number}, place.file, int64_t{place.line}, text}));
  } else if (extra.empty()) {
    assembly.console.Write(
        Format(kMsgFmtError, {int64_t{number}, place.file, int64_t{place.line}, text}));
  } else {
    assembly.console.Write(Format(
        kMsgFmtErrorExtra, {int64_t{number}, place.file, int64_t{place.line}, text, extra}));
  }
  Attach(assembly, place.record,
         CErrorInfo{place.column, static_cast<int32_t>(number), warning ? "" : extra});
}

void ReportFatal(CAssembly& assembly, uint32_t number, const std::string& extra) {
  std::string message = MessageText(number);
  if (!extra.empty()) message += " " + extra;
  assembly.console.Write(message + "\n");
  // The recorded text is the whole composed message, extra included, whereas ReportDiagnostic
  // stores only the extra.
  Attach(assembly, assembly.programList.GetTailPosition(),
         CErrorInfo{-1, static_cast<int32_t>(number), message, true});
}

void ReportException(CAssembly& assembly, const CKavrellException& diagnostic) {
  // Status 1 means the command line was being handled; it stays the exit status.
  if (assembly.status != 1) assembly.status = 3;
  ReportFatal(assembly, diagnostic.Number(), diagnostic.Extra());
  // Both of these already say that the assembly has ended.
  if (diagnostic.Number() != kErrAssemblyStopped &&
      diagnostic.Number() != kErrTerminatedByUser) {
    // The last line then carries two records, the diagnostic itself and this one after it.
    ReportFatal(assembly, kErrAssemblyStopped, "");
  }
}
