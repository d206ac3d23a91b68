#include "lexer/keywordtable.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

struct Word {
  std::string_view text;
  int32_t code;
};

// Every spelling of every reserved word, in the order of their rows.
constexpr Word kWords[] = {
#define KAVRELL_KEYWORD(token, spelling, group) {spelling, token},
#define KAVRELL_KEYWORD_ALIAS(token, spelling) {spelling, token},
#include "lexer/keywords.def"
};

static_assert(std::size(kWords) == CKeywordTable::kWordCount);

// The longest word: a longer identifier is no keyword without hashing it.
constexpr size_t kLongestWord = [] {
  size_t longest = 0;
  for (const Word& word : kWords) longest = std::max(longest, word.text.size());
  return longest;
}();

}  // namespace

size_t CKeywordTable::SlotOf(std::string_view word) {
  uint32_t h = static_cast<uint32_t>(word.size());
  for (const char c : word) h = h * 31 + static_cast<uint8_t>(c);
  // The top bits of a multiplicative spread: neighbouring sums land far apart.
  return static_cast<size_t>((h * 0x9E3779B1u) >> 24) & (kSlots - 1);
}

void CKeywordTable::Build() {
  Clear();
  for (const Word& word : kWords) {
    const std::string_view text = word.text;
    size_t slot = SlotOf(text);
    while (slots_[slot] != 0) slot = (slot + 1) & (kSlots - 1);
    words_[size_] = text;
    lexemes_[size_] = CLexema(word.code);
    ++size_;
    slots_[slot] = static_cast<uint8_t>(size_);
    const size_t pair = PairOf(text);
    pairs_[pair / 64] |= uint64_t{1} << (pair % 64);
  }
}

void CKeywordTable::Clear() {
  slots_.fill(0);
  pairs_.fill(0);
  size_ = 0;
}

std::vector<std::string_view> CKeywordTable::Words() {
  std::vector<std::string_view> words;
  words.reserve(std::size(kWords));
  for (const Word& word : kWords) words.emplace_back(word.text);
  return words;
}

const CLexema* CKeywordTable::Lookup(std::string_view upperWord) const {
  if (upperWord.empty() || upperWord.size() > kLongestWord) return nullptr;
  const size_t pair = PairOf(upperWord);
  if ((pairs_[pair / 64] >> (pair % 64) & 1) == 0) return nullptr;
  for (size_t slot = SlotOf(upperWord);; slot = (slot + 1) & (kSlots - 1)) {
    const uint8_t entry = slots_[slot];
    if (entry == 0) return nullptr;
    const std::string_view word = words_[entry - 1u];
    if (word.size() == upperWord.size() &&
        std::memcmp(word.data(), upperWord.data(), word.size()) == 0) {
      return &lexemes_[entry - 1u];
    }
  }
}

// Asked once per macro call through the scanner's lookup: the lookup is inlined whole into
// it, so the call through the interface costs no more than the lookup.
[[gnu::flatten]] bool CKeywordTable::IsReservedWord(std::string_view word) const {
  return Lookup(word) != nullptr;
}
