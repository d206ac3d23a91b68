#pragma once

#include <cstdint>
#include <string>

// The message catalogue: numbered texts. 1 to 400 are errors, 501 to 514 warnings,
// 30001 to 30035 the texts that are no diagnostics (usage, banner, file extensions,
// console formats, listing headings). This is the only place that holds them.

// The text of a message number, at most 79 characters; empty for an unknown number.
std::string MessageText(uint32_t number);

// Whether the catalogue has a text for the number (an empty text counts as none).
bool HasMessage(uint32_t number);

// The banner line (30002 formatted with version 5.0), without a line end.
std::string BannerText();

// The usage text (30001): every line ended by "\n".
std::string UsageText();

// Numbers of the texts that are no diagnostics.
enum : uint32_t {
  kMsgUsage = 30001,
  kMsgBanner = 30002,
  kMsgExtS19 = 30003,
  kMsgExtSym = 30004,
  kMsgExtTab = 30005,
  kMsgExtLst = 30006,
  kMsgExtAsc = 30007,
  kMsgFmtError = 30008,
  kMsgFmtWarningLine = 30009,
  kMsgListError = 30010,
  kMsgListWarning = 30011,
  kMsgListUndefined = 30012,
  kMsgTabHeader = 30013,
  kMsgFmtWarning = 30014,
  kMsgFmtErrorExtra = 30015,
  kMsgEntryTable = 30016,
  kMsgRomMap = 30017,
  kMsgEntryTableMap = 30018,
  kMsgEntryTableMapBank = 30019,
  kMsgLabels = 30020,
  kMsgLabel = 30021,
  kMsgHex = 30022,
  kMsgDec = 30023,
  kMsgMacros = 30024,
  kMsgMacro = 30025,
  kMsgBody = 30026,
  kMsgErrors = 30027,
  kMsgErrorCount = 30028,
  kMsgNoErrors = 30029,
  kMsgWarningCount = 30030,
  kMsgNoWarnings = 30031,
  kMsgEntryLines = 30032,
  kMsgMicroLines = 30033,
  kMsgTotal = 30034,
  kMsgEntriesGenerated = 30035,
};
