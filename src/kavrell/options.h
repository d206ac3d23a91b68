#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "diagnostics/messages.h"
#include "platform/ascii.h"

// The options of one run. Their defaults are written here and nowhere else: the command
// line, the language server and the make-rule tool all start from these.
struct CAssemblerOptions {
  bool noSrec = false;
  bool noList = false;
  bool noTables = false;
  bool halt = false;  // stop at the first error
  uint32_t srecWidth = 66;
  uint32_t srecType = 1;
  uint32_t srecBase = 0;
  uint32_t pageLength = 58;
  uint32_t maxErrors = 100;
  // Record where the source names labels, macros, entries and includes, for Places().
  bool places = true;
  // Relative source and include names are looked up against this absolute directory, as
  // the command line looks them up against its current directory; empty: the current one.
  std::string workingDirectory;

  // The error limits, which differ under /HALT. The pass stops at the limit of errors, or
  // at the first one under /HALT. The checks after a pass cut short (the entry table, the
  // undefined labels) still report while the errors stay below /MAXERRORS, /HALT or not,
  // so that the listing of a halted run shows what they find.
  int32_t PassErrorLimit() const { return static_cast<int32_t>(halt ? 0 : maxErrors); }
  bool ChecksReportAfter(int64_t errors) const { return errors < int64_t{maxErrors}; }
};

// One command-line option: everything the parser, the usage text, the documentation checks
// and the other clients that take the same settings know of it. A flag sets its field to
// true; a value option reads a number in the source's number forms and checks it against
// its limits, each failure with its message.
struct COptionRow {
  std::string_view name;  // what the upper-cased argument must equal
  // What the usage text says of it ("/name[ n]\t" before it, tabs to column 16); empty
  // for an option the usage does not list (/HALT).
  std::string_view usage;
  bool CAssemblerOptions::*flag = nullptr;       // set for a flag
  uint32_t CAssemblerOptions::*value = nullptr;  // set for a value option
  uint32_t minimum = 0;
  uint32_t maximum = 0;
  bool even = false;               // an odd value is refused with `odd`
  EMessage expected = kMsgNone;    // no value, or a malformed one
  EMessage overflow = kMsgNone;    // a value too large for 32 bits
  EMessage outOfRange = kMsgNone;  // below the minimum or above the maximum
  EMessage odd = kMsgNone;

  constexpr bool TakesValue() const { return value != nullptr; }
  constexpr bool InUsage() const { return !usage.empty(); }
  // Why the value is refused, kMsgNone when it is accepted.
  constexpr EMessage Refusal(int64_t n) const {
    if (n < minimum || n > maximum) return outOfRange;
    if (even && n % 2 != 0) return odd;
    return kMsgNone;
  }
};

// The options, in the order an argument is tried against them.
inline constexpr COptionRow kOptions[] = {
    {"/NOLIST", "inhibits creation of listing file", &CAssemblerOptions::noList},
    {"/NOSREC", "inhibits creation of S-Record file", &CAssemblerOptions::noSrec},
    {"/NOTABLES", "inhibits ROM map and symbol table in list file",
     &CAssemblerOptions::noTables},
    {"/HALT", "", &CAssemblerOptions::halt},
    {"/SRECWIDTH", "defines width of S-Record file (n ASCII characters)", nullptr,
     &CAssemblerOptions::srecWidth, 16, 80, true, kErrSrecWidthExpected, kErrSrecWidthRange,
     kErrSrecWidthRange, kErrSrecWidthRange},
    {"/SRECTYPE", "defines type of S-Record created (type Sn)", nullptr,
     &CAssemblerOptions::srecType, 1, 3, false, kErrSrecTypeExpected, kErrSrecTypeRange,
     kErrSrecTypeRange},
    {"/SRECBASE", "defines base load address of S-Record", nullptr, &CAssemblerOptions::srecBase,
     0, 0xFFFFFFFEu, true, kErrSrecBaseExpected, kErrSrecBaseRange, kErrSrecBaseRange,
     kErrSrecBaseOdd},
    {"/PAGELENGTH", "defines length of listing page (n lines per page)", nullptr,
     &CAssemblerOptions::pageLength, 10, 255, false, kErrPageLengthExpected,
     kErrPageLengthRange, kErrPageLengthRange},
    {"/MAXERRORS", "defines the first n errors to be detected", nullptr,
     &CAssemblerOptions::maxErrors, 1, 32767, false, kErrMaxErrorsExpected, kErrMaxErrorsRange,
     kErrMaxErrorsRange},
};
inline constexpr size_t kOptionCount = std::size(kOptions);

// The usage text with a line for each option it lists, as the rows describe them: the name
// in lower case, " n" for a value, tabs to column 16, the text.
inline std::string UsageText() {
  std::string lines;
  for (const COptionRow& option : kOptions) {
    if (!option.InUsage()) continue;
    std::string written = ToLowerAscii(std::string(option.name));
    if (option.TakesValue()) written += " n";
    lines += written;
    lines += written.size() < 8 ? "\t\t" : "\t";
    lines += option.usage;
    lines.push_back('\n');
  }
  return UsageText(lines);
}

// The row of a value option.
constexpr const COptionRow& OptionOf(uint32_t CAssemblerOptions::*field) {
  for (const COptionRow& row : kOptions) {
    if (row.value == field) return row;
  }
  // Not a constant expression: a field without a row does not compile where it is asked
  // for at compile time.
  throw "no option sets this field";
}
