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
