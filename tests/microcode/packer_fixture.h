#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "assembly/assembly.h"
#include "diagnostics/kavrellexception.h"
#include "platform/console.h"

// One assembly with a chosen co-processor type and ROM size and one source line read,
// so that emitted words have a line to attach to.
struct MicrocodeBench {
  CStringConsole console;
  CAssembly assembly{console};

  explicit MicrocodeBench(EVepType type = EVepType::kVep2, uint32_t romSize = 1024) {
    assembly.allocator.SetType(type);
    assembly.allocator.SetROMSize(romSize);
    assembly.source.programList.AddLine("  line");
  }

  CFormatPacker& Packer() { return assembly.packer; }
  CRomPlacer& Allocator() { return assembly.allocator; }
};

using PackerSteps = std::function<void(CFormatPacker&)>;

// The message number the steps raise, or 0 when they all went through.
inline uint32_t RaisedBy(CFormatPacker& packer, const PackerSteps& steps) {
  try {
    steps(packer);
  } catch (const CKavrellException& diagnostic) {
    EXPECT_FALSE(diagnostic.IsFatal()) << "conflicts are recoverable";
    return diagnostic.Number();
  }
  return 0;
}

// Places one word through the allocator and returns its result code.
inline uint32_t PlaceOne(CRomPlacer& allocator, uint32_t* bank = nullptr,
                         uint32_t* address = nullptr) {
  uint32_t b = 0;
  uint32_t a = 0;
  const uint32_t result = allocator.Place(b, a);
  if (bank) *bank = b;
  if (address) *address = a;
  return result;
}
