#include "dis/entrydecoder.h"

#include <algorithm>
#include <bit>

#include "kavrell/assembler.h"

namespace {

// Keeps only the lowest `digits` hex digits, zero-padded and without a prefix: Hex(0x1A, 3) gives
// "01A".
std::string Hex(uint32_t value, int digits) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += hex[(value >> shift) & 15];
  return out;
}

// The six condition names in key order (most significant digit first).
constexpr std::array<const char*, 6> kConditionNames = {"HSR1", "HSR0", "LSR",
                                                        "M/TSR", "PIN", "FLAG0"};

// Each hex digit of the key is one condition, HSR1 in bits 23..20 down to FLAG0 in bits 3..0. Key
// 0x122220 gives "HSR1 = 1, FLAG0 = 0"; a key whose digits are all above 1 gives an empty string.
std::string ConditionText(uint32_t key) {
  std::string out;
  for (int i = 0; i < 6; ++i) {
    const uint32_t digit = key >> (20 - 4 * i) & 0xF;
    if (digit > 1) continue;  // don't care
    if (!out.empty()) out += ", ";
    out += std::string(kConditionNames[static_cast<size_t>(i)]) + " = " + std::to_string(digit);
  }
  return out;
}

}  // namespace

CEntryWord DecodeEntryWord(uint32_t word, uint32_t romSlot, bool vep1, uint32_t highestBank,
                           uint32_t lowest, uint32_t limit) {
  CEntryWord out;
  const uint32_t address = romSlot % kBankWords;
  if (address < kEntryRegion) {
    out.problem = "the word lies outside the entry region (addresses 384 to 511 of a bank)";
    return out;
  }
  const uint32_t k = (address - kEntryRegion) % 8;
  for (uint32_t half = 0; half < 2; ++half) {
    CEntryHalf& h = out.halves[half];
    h.slot = 2 * k + half;
    h.value = entryhalf::HalfOf(word, half);
    h.parameter = ReadField(h.value, entryhalf::kParameter);
    h.match = ReadField(h.value, entryhalf::kMatch) != 0;
    h.reg = ReadField(h.value, entryhalf::kRegister);
    const uint32_t bankBits = ReadField(h.value, entryhalf::kBank);
    h.address = ReadField(h.value, entryhalf::kAddress);
    const std::string which = "slot " + std::to_string(h.slot) + " (" + Hex(h.value, 4) + "): ";
    if (vep1) {
      if (bankBits != 3) {
        out.problem = which + "bank bits " + std::to_string(bankBits) + ", but VEP1 keeps them 3";
        return out;
      }
      h.bank = 0;
    } else {
      if (bankBits > highestBank) {
        out.problem = which + "start in bank " + std::to_string(bankBits) + ", beyond the ROM";
        return out;
      }
      h.bank = bankBits;
    }
    const uint32_t start = h.bank * kBankWords + h.address;
    if (start < lowest || start >= limit) {
      out.problem = which + "start address " + Hex(h.address, 3) + " lies outside the ROM";
      return out;
    }
  }
  out.expressible = true;
  return out;
}

std::vector<CEntryDeclaration> CoverEntries(uint32_t bank, uint32_t function,
                                            const std::map<uint32_t, CEntryHalf>& slots) {
  // The condition keys, widest first, from the one table that knows them.
  std::vector<std::pair<uint32_t, uint16_t>> keys = CAssembler::EntryConditions();
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    const int wa = std::popcount(a.second);
    const int wb = std::popcount(b.second);
    return wa != wb ? wa > wb : a.first < b.first;
  });

  std::vector<CEntryDeclaration> out;
  std::map<uint32_t, uint32_t> remainingByValue;  // half-word -> slot mask
  std::vector<uint32_t> order;                    // half-words by their first slot
  for (const auto& [slot, half] : slots) {
    if (remainingByValue.count(half.value) == 0) order.push_back(half.value);
    remainingByValue[half.value] |= 1u << slot;
  }
  for (uint32_t value : order) {
    uint32_t remaining = remainingByValue[value];
    const CEntryHalf& sample = slots.at(static_cast<uint32_t>(std::countr_zero(remaining)));
    for (const auto& [key, mask] : keys) {
      if (remaining == 0) break;
      if ((mask & ~remaining) != 0) continue;
      remaining &= ~static_cast<uint32_t>(mask);
      CEntryDeclaration d;
      d.bank = bank;
      d.function = function;
      d.key = key;
      d.half = sample;
      out.push_back(d);
    }
  }
  std::stable_sort(out.begin(), out.end(), [&](const CEntryDeclaration& a, const CEntryDeclaration& b) {
    const auto lowest = [&](uint32_t key) {
      for (const auto& [k, mask] : keys) {
        if (k == key) return std::countr_zero(static_cast<uint32_t>(mask));
      }
      return 16;
    };
    return lowest(a.key) < lowest(b.key);
  });
  return out;
}

std::string EntryText(const CEntryDeclaration& d, bool vep1, bool multiBank,
                      const CPlaceNamer& name) {
  std::string out = "%ENTRY COND " + ConditionText(d.key) + "; FUNCTION = " +
                    std::to_string(d.function) + ";";
  if (!vep1) out += " BANK = " + std::to_string(d.bank) + ";";
  // Parameter 7 and DIOB are what FE00 already holds, so the clause is left out only when both
  // match; parameter 7 with P still prints "RAM P <- PRM7".
  if (d.half.parameter != 7 || d.half.reg != 1) {
    out += std::string(" RAM ") + (d.half.reg ? "DIOB" : "P") + " <- PRM" +
           std::to_string(d.half.parameter) + ";";
  }
  if (!d.half.match) out += " DISABLE_MATCH;";
  out += " START_ADDRESS ";
  if (multiBank) out += std::to_string(d.half.bank) + ", ";
  return out + name(d.half.bank, d.half.address) + ".";
}

// Unlike EntryText, this names the start bank in every case.
std::string EntryHalfText(const CEntryHalf& half, const CPlaceNamer& name) {
  std::string out = "START_ADDRESS " + std::to_string(half.bank) + ", " +
                    name(half.bank, half.address);
  if (half.parameter != 7 || half.reg != 1) {
    out += std::string(", RAM ") + (half.reg ? "DIOB" : "P") + " <- PRM" +
           std::to_string(half.parameter);
  }
  if (!half.match) out += ", DISABLE_MATCH";
  return out;
}
