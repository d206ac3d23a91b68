#pragma once

#include <cstdint>
#include <string>

#include "diagnostics/messages.h"
#include "platform/files.h"

// The output files of a run by the catalogue texts of their extensions, in the order they
// are deleted. A source may not carry one of these extensions.
inline constexpr EMessage kOutputExtensions[] = {kMsgExtS19, kMsgExtSym, kMsgExtTab,
                                                 kMsgExtLst};

// The name of one output file: base + "." + the extension of its catalogue text.
std::string OutputName(const std::string& base, uint32_t extension);

// Deletes the four outputs like DeleteGeneratedFiles, and returns the name of the first
// .s19, .sym or .tab that could not be deleted and is still there; empty when none is.
std::string RemoveGeneratedFiles(const std::string& base);

// The two large outputs of an earlier run, moved aside at the start of a run for the new
// ones to be written over them.
struct CEarlierOutputs {
  CSetAsideFile symbols;
  CSetAsideFile listing;
  void Remove() {
    symbols.Remove();
    listing.Remove();
  }
};

// Deletes base.s19, base.sym, base.tab and base.lst, ignoring failures; nothing when the
// base is empty. Old outputs of a source never survive a run that got past its name.
// Given `earlier`, the old .sym and listing are moved aside into it instead (their names
// are free all the same).
void DeleteGeneratedFiles(const std::string& base, CEarlierOutputs* earlier = nullptr);
