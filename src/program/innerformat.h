#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "diagnostics/errorinfo.h"
#include "program/microinstruction.h"
#include "program/elements.h"

// The source-line record: one physical source line as read, with the diagnostics raised
// on it and the microcode words whose statements ended on it.
struct CInnerFormat {
  int32_t fileIndex = -1;
  int32_t lineNumber = -1;
  std::string text;  // tab-expanded, without its line end
  int32_t includeLevel = -1;
  // Bytes after tab expansion, line end included: 64 bits, as a line of tabs expands to
  // eight times its size.
  int64_t length = -1;
  bool pageBreak = false;
  CErrorInfoList errors;
  CMicroList micros;
};

// The program list: every physical line read, in reading order. Records are appended and
// never moved, so positions (indexes) and references to records stay valid while the list
// grows. Operations on "the last record" do nothing while the list is empty.
class CInnerFormatList {
 public:
  void AddLine(std::string text);
  void SetFileIndex(int32_t value);
  void SetLineNumber(int32_t value);
  void SetIncludeLevel(int32_t value);
  void SetLength(int64_t value);
  void SetPageBreak(bool flag);
  void AddError(const CErrorInfo& error);
  void AddMicro(const CMicroInstruction& micro);

  // Position of the last record, kNoPosition when empty.
  CListPosition GetTailPosition() const;
  CListPosition GetHeadPosition() const;
  // Return the record at pos and move pos to the next (previous) record, or to
  // kNoPosition after the last (first) one.
  CInnerFormat& GetNext(CListPosition& pos);
  CInnerFormat& GetPrev(CListPosition& pos);
  CInnerFormat& GetAt(CListPosition pos) { return records_.at(pos); }
  const CInnerFormat& GetAt(CListPosition pos) const { return records_.at(pos); }
  CInnerFormat* Last() { return records_.empty() ? nullptr : &records_.back(); }

  size_t GetCount() const { return records_.size(); }
  bool IsEmpty() const { return records_.empty(); }
  void RemoveAll() { records_.clear(); }

  auto begin() { return records_.begin(); }
  auto end() { return records_.end(); }
  auto begin() const { return records_.begin(); }
  auto end() const { return records_.end(); }

 private:
  std::deque<CInnerFormat> records_;
};
