#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "diagnostics/messages.h"
#include "kavrell/assembler.h"

// The command line, read once before anything is assembled: the options of kOptions,
// exactly one source file name with its default extension, and the base name from which
// the output files are named. Every problem is raised as a fatal CKavrellException; the
// first one ends parsing.
class CComLineParser {
 public:
  static constexpr size_t kOptionCount = 9;  // the rows of kOptions

  CComLineParser() = default;

  // Handles the arguments from the second one on; argv[0] is the program name.
  void Parse(int argc, const char* const* argv);
  // The assembly options the command line set. A command line never asks where the source
  // names things: only the navigation tools read that.
  CAssemblerOptions AssemblyOptions() const;

  int argumentCount = 0;
  const char* const* arguments = nullptr;

  uint32_t noSrec = 0;
  uint32_t noList = 0;
  uint32_t noTables = 0;
  uint32_t halt = 0;
  uint32_t srecWidth = 66;
  uint32_t srecType = 1;
  uint32_t srecBase = 0;
  uint32_t pageLength = 58;
  uint32_t maxErrors = 100;

  // The source file argument, with ".asc" appended when it has no extension; empty
  // when no file was named.
  std::string sourceName;
  // The source name without its extension.
  std::string baseName;
  std::string fullSourcePath;
  // Every output file is this + "." + its extension.
  std::string fullBasePath;

 private:
  void SetSourceName(const std::string& name);

  bool seen_[kOptionCount] = {};
  bool sourceSeen_ = false;
};

// One command-line option: everything the parser, the usage text and the documentation
// checks know of it. A flag sets its field to 1; a value option reads a number in the
// source's number forms and checks it against its limits, each failure with its message.
struct COptionRow {
  std::string_view name;  // what the upper-cased argument must equal
  bool takesValue;
  bool inUsage;  // listed by the usage text ("/name[ n]\t..."); /HALT is not
  uint32_t CComLineParser::*field;
  uint32_t minimum = 0;
  uint32_t maximum = 0;
  bool even = false;               // an odd value is refused with `odd`
  EMessage expected = kMsgNone;    // no value, or a malformed one
  EMessage overflow = kMsgNone;    // a value too large for 32 bits
  EMessage outOfRange = kMsgNone;  // below the minimum or above the maximum
  EMessage odd = kMsgNone;
};

// The options, in the order an argument is tried against them.
inline constexpr COptionRow kOptions[] = {
    {"/NOLIST", false, true, &CComLineParser::noList},
    {"/NOSREC", false, true, &CComLineParser::noSrec},
    {"/NOTABLES", false, true, &CComLineParser::noTables},
    {"/HALT", false, false, &CComLineParser::halt},
    {"/SRECWIDTH", true, true, &CComLineParser::srecWidth, 16, 80, true,
     kErrSrecWidthExpected, kErrSrecWidthRange, kErrSrecWidthRange, kErrSrecWidthRange},
    {"/SRECTYPE", true, true, &CComLineParser::srecType, 1, 3, false,
     kErrSrecTypeExpected, kErrSrecTypeRange, kErrSrecTypeRange},
    {"/SRECBASE", true, true, &CComLineParser::srecBase, 0, 0xFFFFFFFEu, true,
     kErrSrecBaseExpected, kErrSrecBaseRange, kErrSrecBaseRange, kErrSrecBaseOdd},
    {"/PAGELENGTH", true, true, &CComLineParser::pageLength, 10, 255, false,
     kErrPageLengthExpected, kErrPageLengthRange, kErrPageLengthRange},
    {"/MAXERRORS", true, true, &CComLineParser::maxErrors, 1, 32767, false,
     kErrMaxErrorsExpected, kErrMaxErrorsRange, kErrMaxErrorsRange},
};
static_assert(std::size(kOptions) == CComLineParser::kOptionCount);
