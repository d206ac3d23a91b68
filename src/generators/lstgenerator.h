#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "generators/generator.h"
#include "platform/localtime.h"
#include "platform/memory.h"
#include "program/programlist.h"
#include "symbols/labelinfo.h"
#include "symbols/macroinfo.h"

class CMicroInstruction;
class CEntryPoint;
struct CErrorInfo;
class CSymbolTable;

// The listing (.lst): every source line with its addresses and code words, the
// diagnostics under their lines, then the entry table, maps, labels, macros and totals.
//
// A paged text file with CR LF line ends, ended by the byte 1A. Every page begins with
// the same three lines (banner, date and time, "$"); a page holds page length - 3 body
// lines, and the page break (a form feed and the header) falls before the first line that
// does not fit. Every line starts with "+" when it carries a code word, "$" otherwise.
// Source text starts in column 26:
//   "+ 207/301FFFFF   1    12 LOOP: AU A := P."
//   "$                     13 NOP."
class CLstGenerator : public CGenerator {
 public:
  using CGenerator::CGenerator;
  void SetPageLength(int32_t lines) { pageLength_ = lines; }
  void SetNoTables(bool flag) { noTables_ = flag; }
  // The instant shown in the page header; the local time by default.
  void SetClock(std::function<CLocalTime()> clock) { clock_ = std::move(clock); }
  void Generate() override;

  // The defined labels in their order by name, the order the label table lists them.
  struct CLabelTable {
    // Record numbers of the symbol table; a word each, the sort's own array.
    std::vector<uint64_t, CLargeAllocator<uint64_t>> order;
  };
  // Sorts the defined labels of the table by name.
  static CLabelTable SortLabels(const CSymbolTable& symbols);
  // A label table made elsewhere while the listing is written, waited for when the listing
  // reaches it; without one, the listing sorts the labels itself.
  void SetLabelTable(std::future<CLabelTable> table) { labelTable_ = std::move(table); }

 private:
  // Elementary writers; each checks for a full page before it writes.
  void StartListing();
  void NewPage(bool formFeed);
  void BeginLine();
  void EndLine();
  // A line end written: one body line less on the page.
  void CountLine();
  void WriteText(std::string_view text, bool newline);
  void WriteEndOfFile();
  void WriteField(std::string_view text, size_t width, bool pad, bool newline);
  void WriteBankAddress(int32_t bank, int32_t address, bool newline);
  void WriteHexAddress(int32_t bank, int32_t address, bool newline);
  void WriteCode(const CMicroInstruction& record, bool newline);
  // What goes in front of the include level of a source line: its first `size` bytes.
  struct CLead {
    char text[32] = {};
    size_t size = 0;
  };
  // The include level, line number and text of the line, after the lead.
  void WriteSourceText(const CProgramList::CLineFacts& line, bool newline, const CLead& lead);
  class CLineRoom;
  // BeginLine and CountLine for a line made in place, with room for it.
  void BeginLineIn(CLineRoom& room);
  // What was made goes out, a page begins where one is due, and room is taken anew.
  void NewRoom(CLineRoom& room);
  // Lines with nothing but their text, as WriteSourceText writes them, made in place in
  // the file's buffer.
  void WritePlainLines(const CProgramList::CPlainLines& lines);
  // The line number right-aligned in 5 columns, as %5lu writes it.
  char* PutLineNumber(char* out, uint32_t number);
  // The line as written with its tabs expanded, straight into the file.
  void WriteExpanded(std::string_view text, bool hasTabs);
  void WriteSymbolName(const std::string& name, bool pad, bool newline);

  // Line writers.
  void WriteErrorLine(const CErrorInfo& error, bool newline);
  void WriteSourceLine(const CProgramList::CLineFacts& line, bool newline);
  void WriteCountLine(int32_t count, const std::string& text, bool newline);
  void WriteCodeLine(const CMicroInstruction& record, bool newline);
  void WriteCodeSourceLine(const CMicroInstruction& record, const CProgramList::CLineFacts& line,
                           bool newline);
  void WriteEntryLine(const CEntryPoint& record, bool newline);
  static char MapCellChar(int kind);

  // Sections.
  void WriteTitle(const std::string& title);
  void WriteSourceSection();
  void WriteEntryTable();
  void WriteRomMap();
  void WriteEntryTableMaps();
  // order: the record numbers of the defined labels in name order.
  void WriteLabels(const std::vector<uint64_t, CLargeAllocator<uint64_t>>& order);
  void WriteMacros(const CMacroInfoList& macros);
  void WriteTotals();

  // The entry record of a slot of the entry index, or null.
  const CEntryPoint* EntryAt(size_t slot) const;
  // A slot whose record names at least one of its halves.
  bool EntryDefined(size_t slot) const;

  std::future<CLabelTable> labelTable_;
  int32_t pageLength_ = 58;
  bool noTables_ = false;
  std::function<CLocalTime()> clock_ = LocalNow;
  std::string pageHeader_;
  std::string textMark_ = "$";
  std::string codeMark_ = "+";
  CLead textLead_;
  int32_t headerLines_ = 3;
  // Body lines still free on this page; -1: pages are never broken automatically.
  int32_t remaining_ = -1;
  int32_t warnings_ = 0;
  // The line number written last, as a number and as its text.
  uint32_t lastNumber_ = 0;
  char numberText_[24] = {};
  size_t numberSize_ = 0;
};
