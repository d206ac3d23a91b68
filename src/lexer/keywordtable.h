#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lexer/lexema.h"
#include "source/lookups.h"

// The 105 reserved words of the source language, upper case, each with its token code.
// One hash lookup per identifier.
class CKeywordTable final : public CReservedWordLookup {
 public:
  void Build();
  void Clear() { map_.clear(); }
  // The lexeme of the upper-case word, or nullptr.
  const CLexema* Lookup(std::string_view upperWord) const;
  // Whether the word, exactly as passed, is a key.
  bool IsReservedWord(std::string_view word) const override;
  size_t Size() const { return map_.size(); }
  // Every reserved word, in the order of their token codes (an editor's completion list).
  static std::vector<std::string_view> Words();

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, CLexema, Hash, std::equal_to<>> map_;
};
