/*
 * Builds the list one record at a time: AddLine appends a record with default fields, and the
 * setters, AddError and AddMicro then fill in that newest one. They reach no earlier record, so a
 * line's values must be set before the next AddLine. Readers walk by position from the head or the
 * tail.
 */
#include "program/innerformat.h"

void CInnerFormatList::AddLine(std::string text) {
  records_.emplace_back();
  records_.back().text = std::move(text);
}

void CInnerFormatList::SetFileIndex(int32_t value) {
  if (auto* last = Last()) last->fileIndex = value;
}
void CInnerFormatList::SetLineNumber(int32_t value) {
  if (auto* last = Last()) last->lineNumber = value;
}
void CInnerFormatList::SetIncludeLevel(int32_t value) {
  if (auto* last = Last()) last->includeLevel = value;
}
void CInnerFormatList::SetLength(int64_t value) {
  if (auto* last = Last()) last->length = value;
}
void CInnerFormatList::SetPageBreak(bool flag) {
  if (auto* last = Last()) last->pageBreak = flag;
}
void CInnerFormatList::AddError(const CErrorInfo& error) {
  if (auto* last = Last()) last->errors.push_back(error);
}
void CInnerFormatList::AddMicro(const CMicroInstruction& micro) {
  if (auto* last = Last()) last->micros.push_back(micro);
}

CListPosition CInnerFormatList::GetTailPosition() const {
  return records_.empty() ? kNoPosition : records_.size() - 1;
}
CListPosition CInnerFormatList::GetHeadPosition() const {
  return records_.empty() ? kNoPosition : 0;
}
CInnerFormat& CInnerFormatList::GetNext(CListPosition& pos) {
  CInnerFormat& record = records_.at(pos);
  // With three records, pos 1 becomes 2 and pos 2 becomes kNoPosition. Passing kNoPosition back in
  // makes at() throw before pos changes.
  pos = pos + 1 < records_.size() ? pos + 1 : kNoPosition;
  return record;
}
CInnerFormat& CInnerFormatList::GetPrev(CListPosition& pos) {
  CInnerFormat& record = records_.at(pos);
  pos = pos == 0 ? kNoPosition : pos - 1;
  return record;
}
