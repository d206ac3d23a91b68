#pragma once

#include <cstdint>

// The addresses of the control store. The ROM has up to four banks of 512 words; a ROM
// address is bank * 512 + the address within the bank, 11 bits: bits 10..9 the bank, bits
// 8..0 the address. The last 128 words of every bank, from 384 on, are its entry region:
// function f owns the eight words from 384 + 8 * f, two entry slots per word.

inline constexpr uint32_t kBanks = 4;
inline constexpr uint32_t kBankWords = 512;
inline constexpr uint32_t kRomWords = kBanks * kBankWords;
inline constexpr uint32_t kEntryRegion = 384;
inline constexpr uint32_t kEntryRegionWords = kBankWords - kEntryRegion;

// The ROM address of an address within a bank. Bits beyond the 2 bank and 9 address bits
// are dropped, as the hardware's address lines drop them.
constexpr uint32_t RomAddress(uint32_t bank, uint32_t address) {
  return (bank % kBanks) * kBankWords + address % kBankWords;
}
constexpr uint32_t BankOfRom(uint32_t romAddress) { return (romAddress / kBankWords) % kBanks; }
constexpr uint32_t AddressInBank(uint32_t romAddress) { return romAddress % kBankWords; }

// The three co-processor types, numbered as %TYPE names them (VEP1 to VEP3).
enum class EVepType : int32_t { kVep1 = 1, kVep2 = 2, kVep3 = 3 };

constexpr bool IsVepType(int32_t number) { return number >= 1 && number <= 3; }

// The ROM sizes of each type: a VEP1 has one bank, whole (512 words) or its upper half
// (256); a VEP2 or VEP3 has one to four whole banks.
constexpr bool IsRomSizeOf(EVepType type, uint32_t size) {
  if (type == EVepType::kVep1) return size == 256 || size == 512;
  return size == 512 || size == 1024 || size == 1536 || size == 2048;
}

// Where the words of a ROM of a given size lie. The small ROM is the upper half of a
// 512-word address space, so its words run from 256 to 511.
struct CRomGeometry {
  uint32_t banks = 0;   // 0 for a size that no type has
  uint32_t lowest = 0;  // the lowest ROM address
  uint32_t limit = 0;   // one past the highest
};

constexpr CRomGeometry RomGeometry(uint32_t size) {
  if (size == 256) return {1, 256, kBankWords};
  if (size == 0 || size > kRomWords || size % kBankWords != 0) return {};
  return {size / kBankWords, 0, size};
}
