#pragma once

#include <array>
#include <cstdint>
#include <string>

class CAssembly;

// The microinstruction under construction. Which of the five word formats a statement
// takes is not written in the source: it follows from the combination of subinstructions.
// So all five candidate words are built at once; every field is offered to each format
// that has a place for it, a format without room drops out, and at the full stop the
// first format still standing is emitted. A field no format can take raises a recoverable
// diagnostic naming the conflict (23 unless a rule names another).
class CFormatPacker {
 public:
  explicit CFormatPacker(CAssembly& assembly);

  void SetAU(uint32_t destination, uint32_t op, uint32_t aSource, uint32_t bComplement,
             uint32_t bSource, uint32_t carry);
  void SetAUImmediate(uint32_t destination, uint32_t op, uint32_t aSource, uint32_t data);
  void SetCCL(uint32_t value);
  void SetShift(uint32_t value);
  void SetReadMer(uint32_t aSource);
  void SetFlag(uint32_t operation, uint32_t flag);
  void SetPinAction(uint32_t value);
  void SetPAC(uint32_t value);
  void SetTBS(uint32_t value);
  void SetMTSR(uint32_t value);
  void SetMatchType(uint32_t value);
  void SetConfig();
  void SetWriteMer();
  void SetNegTDL();
  void SetNegMRL();
  void SetNegLSL();
  void SetCIR();
  void SetRAM(uint32_t direction, uint32_t mode, uint32_t address);
  void SetEnd(uint32_t kind);
  void SetFlowLabel(uint32_t kind, const std::string& label, uint32_t flush);
  void SetFlowAddress(uint32_t kind, uint32_t address, uint32_t flush);
  void SetBranchLabel(uint32_t condition, uint32_t value, const std::string& label,
                      uint32_t flush);
  void SetBranchAddress(uint32_t condition, uint32_t value, uint32_t address,
                        uint32_t flush);

  void Reset();
  // Places the chosen word in ROM, attaches the placed-word record to the program list's
  // last line, resets, and raises a non-zero place result as a recoverable diagnostic.
  void Emit(int32_t sourceLine);

  bool IsEmpty() const { return empty_; }
  // The word that Emit would choose now (for tests and diagnostics).
  uint32_t CurrentWord() const;

 private:
  CAssembly& assembly_;
  bool empty_ = true;
  // The implementation adds the five candidate formats here.
};
