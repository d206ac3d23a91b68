/*
 * Composes the text of diagnostics from the catalogue. DiagnosticLine picks one of four console
 * formats by kind, line and extra text, and Format fills it from left to right. FatalMessage
 * builds a plain string, while FatalLine copies into the caller's buffer and allocates nothing.
 */
#include "diagnostics/report.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <variant>

#include "diagnostics/messages.h"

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
    // Other uses of '%' are copied as they stand. The letter is not checked against the argument:
    // the type held in the variant decides how it prints.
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

std::string DiagnosticLine(uint32_t number, const std::string& extra, const std::string& file,
                           int32_t line) {
  // Kept in a local because the arguments below hold views of it until Format returns.
  const std::string text = MessageText(number);
  if (IsWarning(number) && line == -1) {
    return Format(kMsgFmtWarning, {int64_t{number}, file, text});
  }
  if (IsWarning(number)) {
    return Format(kMsgFmtWarningLine, {int64_t{number}, file, int64_t{line}, text});
  }
  if (extra.empty()) return Format(kMsgFmtError, {int64_t{number}, file, int64_t{line}, text});
  return Format(kMsgFmtErrorExtra, {int64_t{number}, file, int64_t{line}, text, extra});
}

std::string FatalMessage(uint32_t number, const std::string& extra) {
  std::string message = MessageText(number);
  if (!extra.empty()) message += " " + extra;
  return message;
}

size_t FatalLine(uint32_t number, char* buffer, size_t size) noexcept {
  if (size == 0) return 0;
  const std::string_view text = MessageView(number);
  // One byte is kept back for the line end: with size 10, at most 9 characters of text are copied.
  // No terminator follows, so the caller must use the returned length.
  const size_t length = std::min(text.size(), size - 1);
  std::copy_n(text.data(), length, buffer);
  buffer[length] = '\n';
  return length + 1;
}
