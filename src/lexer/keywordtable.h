#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lexer/lexema.h"
#include "source/lookups.h"

// The reserved words of the source language (lexer/keywords.def), upper case, each with
// its token code.
// An identifier is looked up in a small open-addressing table built once over the fixed
// words: a hash of its bytes and a comparison, without allocating.
class CKeywordTable final : public CReservedWordLookup {
 public:
  void Build();
  void Clear();
  // The lexeme of the upper-case word, or nullptr.
  const CLexema* Lookup(std::string_view upperWord) const;
  // Whether the word, exactly as passed, is a key.
  bool IsReservedWord(std::string_view word) const override;
  size_t Size() const { return size_; }
  // Every reserved word, in the order of their token codes (an editor's completion list).
  static std::vector<std::string_view> Words();

  // Every spelling, aliases included.
  static constexpr size_t kWordCount = 0
#define KAVRELL_KEYWORD(token, spelling, group) +1
#define KAVRELL_KEYWORD_ALIAS(token, spelling) +1
#include "lexer/keywords.def"
      ;

 private:
  // A power of two, well above the words, so that a probe sequence stays short.
  static constexpr size_t kSlots = 256;
  static_assert(kWordCount < kSlots / 2, "a slot holds a word's place in one byte");

  static size_t SlotOf(std::string_view word);
  // The first two bytes of a word (the second 0 for a word of one), as a bit number.
  static size_t PairOf(std::string_view word) {
    return size_t{static_cast<uint8_t>(word[0])} << 8 |
           (word.size() > 1 ? static_cast<uint8_t>(word[1]) : 0u);
  }

  // Slot value: the word's place in lexemes_ + 1, or 0 for a free slot.
  std::array<uint8_t, kSlots> slots_{};
  std::array<std::string_view, kWordCount> words_{};
  std::array<CLexema, kWordCount> lexemes_{};
  // One bit for each pair of first bytes that begins a word: most identifiers (labels,
  // macro names) begin with none, and are no word without hashing them.
  std::array<uint64_t, 65536 / 64> pairs_{};
  size_t size_ = 0;
};
