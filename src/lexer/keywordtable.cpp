#include "lexer/keywordtable.h"

#include <cstring>
#include <iterator>

namespace {

struct Word {
  const char* text;
  int32_t code;
};

// Every reserved word with its token code. M/TSR is only reachable through the slash
// rule of the analyzer ('/' never belongs to a word); M_TSR names the same register.
constexpr Word kWords[] = {
    {"NOP", 10},         {"MAX", 11},          {"THEN", 12},          {"X", 13},
    {"FALSE", 14},       {"TRUE", 15},         {"FLUSH", 16},         {"NO_FLUSH", 17},
    {"NO_CHANGE", 18},   {"HIGH", 19},         {"LOW", 20},           {"TOGGLE", 21},
    {"NO_DETECT", 22},   {"LOW_HIGH", 23},     {"HIGH_LOW", 24},      {"ANY_TRANS", 25},
    {"IN_M1_C1", 26},    {"IN_M2_C1", 27},     {"IN_M1_C2", 28},      {"IN_M2_C2", 29},
    {"OUT_M1_C1", 30},   {"OUT_M2_C1", 31},    {"OUT_M1_C2", 32},     {"OUT_M2_C2", 33},
    {"PRM0", 34},        {"PRM1", 35},         {"PRM2", 36},          {"PRM3", 37},
    {"PRM4", 38},        {"PRM5", 39},         {"PRM6", 40},          {"PRM7", 41},
    {"BY_DIOB", 42},     {"VEP1", 43},         {"VEP2", 44},          {"VEP3", 45},
    {"LESS_THAN", 46},   {"LOW_SAME", 47},     {"V", 48},             {"N", 49},
    {"C", 50},           {"Z", 51},            {"TDL", 52},           {"MRL", 53},
    {"LSL", 54},         {"HSQ1", 55},         {"HSQ0", 56},          {"PSL", 57},
    {"CCL", 58},         {"SHIFT", 59},        {"READ_MER", 60},      {"A", 61},
    {"SR", 62},          {"ERT", 63},          {"DIOB", 64},          {"P_HIGH", 65},
    {"P_LOW", 66},       {"P", 67},            {"LINK", 68},          {"CHAN_REG", 69},
    {"DEC", 70},         {"CHAN_DEC", 71},     {"TCR1", 72},          {"TCR2", 73},
    {"NIL", 74},         {"PAC", 75},          {"TBS", 76},           {"CONFIG", 77},
    {"WRITE_MER", 78},   {"NEG_TDL", 79},      {"NEG_MRL", 80},       {"NEG_LSL", 81},
    {"CIR", 82},         {"ENABLE_MTSR", 83},  {"DISABLE_MTSR", 84},  {"MATCH_EQUAL", 85},
    {"MATCH_GTE", 86},   {"CLEAR", 87},        {"SET", 88},           {"HSR1", 89},
    {"HSR0", 90},        {"LSR", 91},          {"M/TSR", 92},         {"M_TSR", 92},
    {"PIN", 93},         {"FLAG0", 94},        {"FLAG1", 95},         {"FLAG2", 96},
    {"COND", 97},        {"BANK", 98},         {"START_ADDRESS", 99}, {"NAME", 100},
    {"ENABLE_MATCH", 101}, {"DISABLE_MATCH", 102}, {"FUNCTION", 103}, {"RAM", 104},
    {"IF", 105},         {"AU", 106},          {"CHAN", 107},         {"DEC_RETURN", 108},
    {"REPEAT", 109},     {"END", 110},         {"GOTO", 111},         {"CALL", 112},
    {"RETURN", 113},
};

static_assert(std::size(kWords) == 105);

// The longest word (START_ADDRESS): a longer identifier is no keyword without hashing it.
constexpr size_t kLongestWord = 13;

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
    const std::string_view text(word.text);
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
