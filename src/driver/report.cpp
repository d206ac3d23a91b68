#include "driver/report.h"

#include <initializer_list>
#include <string_view>
#include <variant>

#include "driver/assembly.h"
#include "driver/kavrellexception.h"
#include "driver/messages.h"

namespace {

using FormatArg = std::variant<int64_t, std::string_view>;

// Fills a console format of the catalogue: each %d or %s takes the next argument in
// order. A directive without an argument prints nothing, so a report never fails.
std::string Format(uint32_t formatNumber, std::initializer_list<FormatArg> args) {
  const std::string format = MessageText(formatNumber);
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

}  // namespace

void ReportError(CAssembly& assembly, uint32_t number, const std::string& extra,
                 const std::string& file, int32_t line) {
  const std::string text = MessageText(number);
  if (extra.empty()) {
    assembly.console.Write(Format(kMsgFmtError, {int64_t{number}, file, int64_t{line}, text}));
  } else {
    assembly.console.Write(
        Format(kMsgFmtErrorExtra, {int64_t{number}, file, int64_t{line}, text, extra}));
  }
}

void ReportWarning(CAssembly& assembly, uint32_t number, const std::string& file,
                   int32_t line, int32_t column, bool record) {
  const std::string text = MessageText(number);
  if (line == -1) {
    assembly.console.Write(Format(kMsgFmtWarning, {int64_t{number}, file, text}));
  } else {
    assembly.console.Write(
        Format(kMsgFmtWarningLine, {int64_t{number}, file, int64_t{line}, text}));
  }
  if (record) {
    assembly.programList.AddError(CErrorInfo{column, static_cast<int32_t>(number), ""});
  }
}

void ReportFatal(CAssembly& assembly, uint32_t number, const std::string& extra) {
  std::string message = MessageText(number);
  if (!extra.empty()) message += " " + extra;
  assembly.console.Write(message + "\n");
  assembly.programList.AddError(CErrorInfo{-1, static_cast<int32_t>(number), message, true});
}

void ReportException(CAssembly& assembly, const CKavrellException& diagnostic) {
  // Status 1 means the command line was being handled; it stays the exit status.
  if (assembly.status != 1) assembly.status = 3;
  ReportFatal(assembly, diagnostic.Number(), diagnostic.Extra());
  // Both of these already say that the assembly has ended.
  if (diagnostic.Number() != 225 && diagnostic.Number() != 229) {
    ReportFatal(assembly, 225, "");
  }
}
