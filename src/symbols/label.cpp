/*
 * Patches or cancels the words that wait for a label. Define and ReportUnresolved both walk the
 * references in order, let the finder look forward from each one to a record that holds words, and
 * match those words by the label's name without its bank digit.
 */
#include "symbols/label.h"

#include "program/rom.h"
#include "source/sourcecontext.h"
#include "diagnostics/errorinfo.h"
#include "diagnostics/kavrellexception.h"
#include "source/sourcereport.h"
#include "source/source.h"
#include "symbols/microlinefinder.h"

// Skips everything before the first letter, so the key 3LOOP gives LOOP.
std::string CLabel::PlainName() const {
  size_t first = 0;
  while (first < name_.size()) {
    const char c = name_[first];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) break;
    ++first;
  }
  return name_.substr(first);
}

void CLabel::Define(uint16_t bank, uint16_t address, CMicroLineFinder& finder) {
  if (bank != kUndefined && address != kUndefined) {
    // Bank 2 with address 5 gives 2 * 512 + 5 = 1029.
    address_ = static_cast<uint16_t>(RomAddress(bank, address));
  } else {
    address_ = kUndefined;
  }
  const std::string plain = PlainName();
  for (const CLabelRef& ref : refs_) {
    CInnerFormat* line = finder.Find(ref.record);
    if (line == nullptr) continue;
    for (CMicroInstruction& micro : line->micros) {
      if (micro.labelName == plain) micro.ResolveLabel(address_);
    }
  }
}

int CLabel::ReportUnresolved(CSourceContext& context, CMicroLineFinder& finder) {
  const std::string plain = PlainName();
  int count = 0;
  for (const CLabelRef& ref : refs_) {
    // A reference always names a line that was read; anything else is an internal fault.
    if (ref.record >= context.programList.GetCount()) Raise(kErrUnexpected, true);
    ReportDiagnostic(context, kErrLabelNotFound, "",
                     PlaceOfRecord(context, ref.record, ref.column));
    ++count;

    CInnerFormat* words = finder.Find(ref.record);
    // The diagnostic is already printed and counted here, so a reference with no word after it is
    // still reported.
    if (words == nullptr) continue;
    for (CMicroInstruction& micro : words->micros) {
      if (micro.labelName == plain) micro.Invalidate();
    }
  }
  return count;
}
