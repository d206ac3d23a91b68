#pragma once

#include "program/elements.h"
#include "program/innerformat.h"

// Finds, from a program-list position onward, the first source-line record that holds a
// placed word. A word is attached to the line on which its statement ended, which may come
// after the line that named a label, so a reference has to look forward for it.
//
// Only the last record of the program list can still gain words; every earlier record
// that holds none never will. Such records are linked past (with path compression), so
// many references into one long run of word-less lines do not walk it again and again.
class CMicroLineFinder {
 public:
  explicit CMicroLineFinder(CInnerFormatList& list) : list_(list) {}

  // The record at pos or after it that holds a placed word; nullptr when the end of the
  // program list comes first or pos lies outside it.
  CInnerFormat* Find(CListPosition pos);
  // Forgets what was learnt, for a program list that was emptied.
  void Reset() { skip_.clear(); }

 private:
  CInnerFormatList& list_;
  // skip_[i] == i: record i not known to be empty for good; otherwise a position further
  // on from which the search may go on.
  std::vector<CListPosition> skip_;
};
