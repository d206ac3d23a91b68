#include "symbols/microlinefinder.h"

CInnerFormat* CMicroLineFinder::Find(CListPosition pos) {
  const size_t count = list_.GetCount();
  if (skip_.size() > count) skip_.clear();  // the list was emptied and refilled
  if (pos >= count) return nullptr;
  while (skip_.size() < count) skip_.push_back(skip_.size());

  CListPosition at = pos;
  bool found = false;
  while (true) {
    if (skip_[at] != at) {
      at = skip_[at];
      continue;
    }
    if (!list_.GetAt(at).micros.empty()) {
      found = true;
      break;
    }
    if (at + 1 == count) break;  // the last record may still get words: never link past it
    skip_[at] = at + 1;
    ++at;
  }

  // Every record on the way leads straight to where this search stopped from now on.
  // Links only ever point forward and never past the last record, so the walk ends there.
  const CListPosition target = at;
  for (CListPosition walk = pos; walk < target;) {
    const CListPosition next = skip_[walk];
    skip_[walk] = target;
    walk = next;
  }
  return found ? &list_.GetAt(at) : nullptr;
}
