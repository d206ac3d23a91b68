#pragma once

#include <cstdint>

#include "microcode/formats.h"
#include "parser/parser.h"

// What one microinstruction statement has said so far. Everything here is cleared when a
// statement begins; it only guards against a statement that names the same thing twice
// or combines subinstructions the hardware cannot carry out in one cycle. The fields
// themselves go straight to the format packer.
struct CParser::MicroState {
  // Subinstruction groups. AU and CHAN may be written several times (their fields carry
  // their own flags); the others once.
  bool ram = false;
  bool branch = false;    // IF
  bool au = false;
  bool chan = false;
  bool endGroup = false;  // DEC_RETURN, REPEAT, END
  bool flow = false;      // GOTO, CALL, RETURN

  // AU fields and CHAN fields: each kind of field once per statement (FieldBit of its
  // kind; words that share a field, such as ENABLE_MTSR and DISABLE_MTSR or CLEAR and SET,
  // share its bit). READ_MER and the assignment are AU fields of no kind of their own.
  uint32_t fields = 0;
  bool readMer = false;
  bool assignment = false;

  // Marks the kind as given; false when it was given before.
  bool Give(EFieldKind kind) {
    const uint32_t bit = FieldBit(kind);
    if (fields & bit) return false;
    fields |= bit;
    return true;
  }

  // The shifter and SR share a path: SHIFT and a write of SR exclude each other.
  enum : uint8_t { kShiftNone = 0, kShiftGiven = 1, kSrWritten = 2 };
  uint8_t shiftState = kShiftNone;
  // END hands the channel over; the AU must not change the channel register in the same
  // cycle.
  enum : uint8_t { kChannelNone = 0, kChannelEnd = 1, kChannelWritten = 2 };
  uint8_t channelChange = kChannelNone;
  // END and a jump both decide the next address.
  enum : uint8_t { kFlowNone = 0, kFlowEnd = 1, kFlowJump = 2 };
  uint8_t endJump = kFlowNone;

  void Clear() { *this = MicroState{}; }
};
