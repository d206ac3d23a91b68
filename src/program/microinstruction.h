#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "program/elements.h"

// One emitted 32-bit microcode word, as it travels to the program list, the label
// resolution and the output files.
class CMicroInstruction {
 public:
  // The branch target of a format-3 or format-4 word: the address within the bank, in
  // bits 24..16. The formats (microcode/formats.h) place their address field here.
  static constexpr uint32_t kBranchAddressShift = 16;
  static constexpr uint32_t kBranchAddressWidth = 9;

  int32_t bank = -1;
  int32_t address = -1;  // within the bank
  uint32_t word = 0xFFFFFFFFu;
  // Pending branch target of a format-3 or format-4 word; empty once resolved.
  std::string labelName;
  // Line on which the statement began (-1 once invalidated).
  int32_t sourceLine = -1;
  // The source-line record that was last when the word was emitted: the line on
  // which its statement ended.
  CListPosition lineRecord = kNoPosition;

  // Writes the label's address within the bank into the branch target (which is all ones
  // while the label is pending) and clears the pending name. Returns 1 and changes
  // nothing when no label is pending, else 0.
  int ResolveLabel(uint32_t labelAddress) {
    if (labelName.empty()) return 1;
    constexpr uint32_t kField = ((1u << kBranchAddressWidth) - 1u) << kBranchAddressShift;
    word &= (labelAddress << kBranchAddressShift) | ~kField;
    labelName.clear();
    return 0;
  }

  // A reference that stays unresolved: the word becomes the empty microinstruction.
  void Invalidate() {
    word = 0xFFFFFFFFu;
    sourceLine = -1;
  }
};

using CMicroList = std::vector<CMicroInstruction>;
