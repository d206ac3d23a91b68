#include "diagnostics/messages.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

struct MessageRow {
  EMessage number;
  std::string_view text;
};

// Sorted by number, so a text is found by binary search. The texts are reproduced
// exactly, trailing blanks included: "Can not open file: " is followed directly by the
// file name in the report.
constexpr MessageRow kCatalogue[] = {
    {kErrIllegalSymbol, "Illegal Symbol"},
    {kErrCannotOpenFile, "Can not open file: "},
    {kErrIllegalSymbolUnused, "Illegal Symbol"},
    {kErrUnexpectedEndOfFile, "Unexpected end of file"},
    {kErrConstantOutOfRange, "The constant is out of the range"},
    {kErrIllegalHexNumber, "Illegal hex number"},
    {kErrIllegalOctalNumber, "Illegal octal number"},
    {kErrIllegalBinaryNumber, "Illegal binary number"},
    {kErrStringExceedsLine, "String exceeds line"},
    {kErrFileNameExpected, "File name expected"},
    {kErrDuplicateLabel, "Duplicate label"},
    {kErrIllegalCommandSyntax, "Illegal command syntax"},
    {kErrIllegalShiftWithWriteSr, "Illegal use of Shift & write SR"},
    {kErrIllegalWriteMerWithChannel, "Illegal use of write MER & Channel #"},
    {kErrIllegalChannelChange, "Illegal Channel change"},
    {kErrIllegalCombination, "Illegal instruction combination"},
    {kErrArrowExpected, "<- or -> expected"},
    {kErrRamAddressAboveFE, "RAM Address greater than $FE"},
    {kErrRamAddressOdd, "RAM Address is not even"},
    {kErrIllegalChannelSpecification, "Illegal Channel Specification"},
    {kErrChannelNumberAbove15, "Channel Number > 15"},
    {kErrCommaExpected, ", expected"},
    {kErrParameterNumberAbove7, "Parameter Number greater than 7"},
    {kErrIllegalRamSyntax, "Illegal RAM syntax"},
    {kErrAssignExpected, ":= expected"},
    {kErrIllegalPscExpression, "Illegal psc expression"},
    {kErrIllegalChannelSyntax, "Illegal Channel syntax"},
    {kErrIllegalBranchCondition, "Illegal branch Condition"},
    {kErrEqualsExpected, "= expected"},
    {kErrIllegalConditionalValue, "Illegal Conditional value"},
    {kErrThenExpected, "'then' expected"},
    {kErrGotoExpected, "'goto' expected"},
    {kErrLabelNotFound, "Label not found"},
    {kErrFlushExpected, "flush or no_flush expected"},
    {kErrReadMerAfterWriteMer, "read_mer after write_mer is Illegal"},
    {kErrABusAndReadMer, "A bus source and read_mer is Illegal"},
    {kErrIllegalAssignment, "Illegal assignment"},
    {kErrIllegalASource, "Illegal A bus source"},
    {kErrIllegalBSource, "Illegal B bus source"},
    {kErrAuExpression, "Error in AU expression"},
    {kErrDataNotByte, "Data not in range 0..255"},
    {kErrAuOneExpected, "Error in AU expression: 1 expected"},
    {kErrFullStopExpected, ". expected"},
    {kErrFullStopOrSemicolonExpected, ". or ; expected"},
    {kErrParenthesisExpected, ") expected"},
    {kErrColonExpected, ": expected"},
    {kErrIllegalPacExpression, "Illegal pac expression"},
    {kErrIllegalTbsExpression, "Illegal tbs expression"},
    {kErrIllegalFlagControl, "Illegal flag control"},
    {kErrIllegalRamDestination, "Illegal ram destination: p or diob expected"},
    {kErrLeftArrowExpected, "<- expected"},
    {kErrIllegalPreloadParameter, "Illegal preload parameter"},
    {kErrIdentifierExpected, "Identifier expected"},
    {kErrNumberExpected, "Number expected"},
    {kErrFunctionNumberRange, "Function Number not in range 0..15"},
    {kErrIllegalEntryConditionField, "Illegal Entry Condition field"},
    {kErrIllegalEntryConditionValue, "Illegal Entry Condition value"},
    {kErrEntryConditionExpansion, "Error in Entry Condition expansion"},
    {kErrTargetFieldNotFound, "Target field not found"},
    {kErrFunctionNotFound, "Function not found"},
    {kErrConditionNotFound, "Condition not found"},
    {kErrEntryOccupiedByMicrocode, "Entry Address already occupied by Micro Code"},
    {kErrEntryAlreadyUsed, "Entry already used"},
    {kErrConditionFieldAgain, "Condition field already specified"},
    {kErrMicrocodeExceedsRom, "Micro Code exceeds ROM size"},
    {kErrAddressOccupiedByMicrocode, "Micro Code Address already occupied by Micro Code"},
    {kErrMicrocodeOverlapsEntry, "Micro Code overlaps entry point"},
    {kErrPacAndConfig, "pac & config assignment are mutually exclusive"},
    {kErrTbsAndConfig, "tbs & config assignment are mutually exclusive"},
    {kErrPinAndConfig, "pin & config assignment are mutually exclusive"},
    {kErrMacroNameExpected, "Macro name expected"},
    {kErrMacroNotFound, "Macro not found: "},
    {kErrMacroAlreadyDefined, "Macro already defined"},
    {kErrStringExpected, "String expected"},
    {kErrIllegalVepType, "Illegal VEP type: 'vep1' or 'vep2' or 'vep3' expected"},
    {kErrTypeRedefined, "%type may not be redefined"},
    {kErrAuOperationAgain, "AU operation already defined"},
    {kErrMicrocodeExceedsBank, "Microcode exceeds bank boundary"},
    {kErrBankNumberRange, "Bank number not in range"},
    {kErrPinBranchAndTbs, "pin branch & tbs are mutually exclusive"},
    {kErrPDiobOrZeroExpected, "p, diob or #0 expected"},
    {kErrOnlyZeroAllowed, "Only 0 allowed, #0 expected"},
    {kErrWriteIntoZero, "Can not write into #0"},
    {kErrDirectAddressInZeroRam, "Direct address not allowed in #0 ram operation"},
    {kErrRightArrowExpected, "-> expected"},
    {kErrMrlTdlAndTbs, "mrl/tdl and tbs are mutually exclusive"},
    {kErrVep1NoBanks, "No banks in VEP1"},
    {kErrVep1NoPinBranch, "Can not branch on pin in VEP1"},
    {kErrVep1NoChanCompare, "No chan equal/greater subcommand in VEP1"},
    {kErrVep1NoZeroRam, "No #0 ram operation in VEP1"},
    {kErrVep1NoFormat3MrlTdl, "No format 3 mrl/tdl in VEP1"},
    {kErrVep1NoFlag2, "No flag2 operation in VEP1"},
    {kErrEndOfLineExpected, "End of line expected"},
    {kErrFlagExpressionAgain, "Flag expression already specified"},
    {kErrRamExpressionAgain, "RAM expression already specified"},
    {kErrOutOfMemory, "Insufficient system memory"},
    {kErrIllegalDecimalNumber, "Illegal decimal number"},
    {kErrCannotReadFile, "Can not read file"},
    {kErrCannotWriteFile, "Can not write file"},
    {kErrIllegalVep1RomSize, "Illegal VEP ROM size: 256 or 512 expected"},
    {kErrIllegalRomSize, "Illegal VEP ROM size: 512 or 1024 or 1536 or 2048 expected"},
    {kErrPageLengthExpected, "Listing file page size expected"},
    {kErrPageLengthRange, "Listing file page size not in range 10..255"},
    {kErrIllegalOption, "Illegal Option on command line"},
    {kErrIllegalFileExtension, "Illegal file extension:"},
    {kErrSrecWidthExpected, "S-Record width expected"},
    {kErrSrecWidthRange, "S-Record width is not even or not in range 16..80"},
    {kErrSrecBaseOdd, "S-Record base is not even"},
    {kErrSrecBaseExpected, "S-Record base expected"},
    {kErrSrecTypeRange, "S-Record type is not in range 1..3"},
    {kErrSrecTypeExpected, "S-Record type expected"},
    {kErrAssemblyStopped, "Assembly stopped"},
    {kErrTerminatedByUser, "Assembly terminated by user"},
    {kErrMacroRecursion, "Macro recursion not allowed"},
    {kErrRepeatedOption, "Repeated parameter not allowed:"},
    {kErrIllegalParameter, "Illegal Parameter:"},
    {kErrMaxErrorsRange, "Max errors is not in range 1..32767"},
    {kErrMaxErrorsExpected, "Max errors number expected"},
    {kErrNoSourceFileName, "There is no source file name in command line"},
    {kErrIdentifierTooLong, "Too large identifier"},
    {kErrSrecBaseRange, "S-Record base is not in range 0..$FFFFFFFE"},
    {kErrStatementExpected, "Statement expected"},
    {kErrInvalidEntryField, "Invalid %entry field"},
    {kErrEntryFieldAgain, "%entry field already specified"},
    {kErrLabelOrStarExpected, "Label or * expected"},
    {kErrFunctionExpected, "Function expected"},
    {kErrBankExpected, "Bank expected"},
    {kErrAddressInBankRange, "Address shall be in range 0..511"},
    {kErrAddressOutOfRom, "Address is out of memory range"},
    {kErrDelimiterExpected, "Delimiter expected"},
    {kErrSubinstructionExpected, "Subinstruction field expected"},
    {kErrSubinstructionAgain, "Subinstruction already specified"},
    {kErrEndAndJump, "end and jump are mutually exclusive"},
    {kErrIllegalDirective, "Illegal directive"},
    {kErrPExpected, "'p' expected"},
    {kErrFullStopOrCommaExpected, ". or , expected"},
    {kErrPOrDiobExpected, "'p' or 'diob' expected"},
    {kErrBankNumberAgain, "Bank number already defined"},
    {kErrAuFieldExpected, "au field expected"},
    {kErrChanFieldExpected, "chan field expected"},
    {kErrChanExpected, "'chan' expected"},
    {kErrAuExpected, "'au' expected"},
    {kErrNumberOrStarExpected, "Number or * expected"},
    {kErrAuOrRamExpected, "'au' or 'ram' expected"},
    {kErrTypeMustComeFirst, "The first statement shall be %type directive"},
    {kErrLabelNotInBank, "Label not found in the specified bank"},
    {kErrPathTooLongForTable, "Path is too large for file table in debugger table file"},
    {kErrInvalidIdentifier, "Invalid identifier"},
    {kErrInvalidMacroIdentifier, "Invalid Macro identifier"},
    {kErrMicroinstructionTooLong, "Length of the microinstruction is more 65535 characters"},
    {kErrMicroinstructionTooManyLines, "Length of the microinstruction is more 255 lines"},
    {kErrInvalidType, "Invalid %type directive"},
    {kErrMacroIdentifierTooLong, "Too large macro identifier"},
    {kErrLabelBeforeType, "Label cannot be defined before %type directive"},
    {kErrUnexpected, "Unexpected error"},
    {kWarnDuplicateInclude, "Duplicate Include File found"},
    {kWarnUndefinedEntries, "Undefined entry points found"},
    {kWarnNoEntries, "No entry points found"},
    {kWarnFunctionRedefined, "Function number redefined"},
    {kWarnBankRedefined, "Bank number redefined"},
    {kWarnLabelInDefaultBank, "Label in Default Bank used"},
    {kWarnIdentifierTruncated, "Identifier will be truncated to 20 characters"},
    {kWarnDefaultBank, "Default bank is used"},
    {kWarnLabelAtIllegalAddress, "Label is not defined because address is illegal"},
    {kMsgExtS19, "s19"},
    {kMsgExtSym, "sym"},
    {kMsgExtTab, "tab"},
    {kMsgExtLst, "lst"},
    {kMsgExtAsc, "asc"},
    {kMsgFmtError, "ERROR %d in %s, line %d, %s\n"},
    {kMsgFmtWarningLine, "WARNING %d in %s, line %d, %s\n"},
    {kMsgListError, "ERROR"},
    {kMsgListWarning, "WARNING"},
    {kMsgListUndefined, "UNDEFINED"},
    {kMsgTabHeader, "VEP Micro Assembler Interface Table"},
    {kMsgFmtWarning, "WARNING %d in %s, %s\n"},
    {kMsgFmtErrorExtra, "ERROR %d in %s, line %d, %s, %s\n"},
    {kMsgEntryTable, "ENTRY TABLE"},
    {kMsgRomMap, "ROM MAP"},
    {kMsgEntryTableMap, "ENTRY TABLE MAP"},
    {kMsgEntryTableMapBank, "ENTRY TABLE MAP - BANK"},
    {kMsgLabels, "LABELS"},
    {kMsgLabel, "Label"},
    {kMsgHex, "Hex"},
    {kMsgDec, "Dec"},
    {kMsgMacros, "MACROS"},
    {kMsgMacro, "Macro"},
    {kMsgBody, "Body"},
    {kMsgErrors, "ERRORS"},
    {kMsgErrorCount, "error(s)"},
    {kMsgNoErrors, "No errors"},
    {kMsgWarningCount, "warning(s)"},
    {kMsgNoWarnings, "No warnings"},
    {kMsgEntryLines, "Entry lines generated"},
    {kMsgMicroLines, "U_instructions generated"},
    {kMsgTotal, "Total"},
    {kMsgEntriesGenerated, "Entries generated"},
};

constexpr size_t kTextLimit = 79;  // the text buffer holds 80 characters, terminator included

constexpr bool IsSorted() {
  for (size_t i = 1; i < std::size(kCatalogue); ++i) {
    if (kCatalogue[i - 1].number >= kCatalogue[i].number) return false;
  }
  return true;
}
static_assert(IsSorted(), "the catalogue must be sorted by number, without duplicates");

constexpr std::string_view kCopyright = "Copyright (c) 2026 The KAVRELL developers";

// The usage lines, each ended by a line end when printed.
constexpr std::string_view kUsageLines[] = {
    "---------------------------------------------------------------------------",
    "Syntax is: kavrell filename.ext [<options>]",
    "",
    "Where <options> may be any combination of:",
    "/nolist\t\tinhibits creation of listing file",
    "/nosrec\t\tinhibits creation of S-Record file",
    "/notables\tinhibits ROM map and symbol table in list file",
    "/srecwidth n\tdefines width of S-Record file (n ASCII characters)",
    "/srectype n\tdefines type of S-Record created (type Sn)",
    "/srecbase n\tdefines base load address of S-Record",
    "/pagelength n\tdefines length of listing page (n lines per page)",
    "/maxerrors n\tdefines the first n errors to be detected",
    "",
    "Default file extension is .ASC",
    "Listing file has extension .LST",
    "Symbol table file has extension .SYM",
    "Debugger table file has extension .TAB",
    "S-Record file has extension .S19",
};

std::string_view Lookup(uint32_t number) {
  auto it = std::lower_bound(std::begin(kCatalogue), std::end(kCatalogue), number,
                             [](const MessageRow& row, uint32_t n) { return row.number < n; });
  if (it == std::end(kCatalogue) || it->number != number) return {};
  return it->text;
}

}  // namespace

std::string MessageText(uint32_t number) {
  // The usage and the banner are composed texts, longer than one diagnostic line.
  if (number == kMsgUsage) return UsageText();
  if (number == kMsgBanner) return BannerText();
  std::string_view text = Lookup(number);
  return std::string(text.substr(0, kTextLimit));
}

bool HasMessage(uint32_t number) {
  return number == kMsgUsage || number == kMsgBanner || !Lookup(number).empty();
}

std::string BannerText() {
  constexpr int kMajor = 5;
  constexpr int kMinor = 0;
  return "KAVRELL " + std::to_string(kMajor) + "." + std::to_string(kMinor) + " " +
         std::string(kCopyright);
}

std::string UsageText() {
  std::string text;
  for (std::string_view line : kUsageLines) {
    text.append(line);
    text.push_back('\n');
  }
  return text;
}
