#pragma once

#include <span>
#include <string_view>

// The meaning of each reserved word and directive, from worddocs.def.
struct CWordDoc {
  std::string_view word;  // upper case; a directive with its '%'
  std::string_view text;
};

std::span<const CWordDoc> WordDocs();
// The text of a word (upper case); empty when the table has none.
std::string_view WordDescription(std::string_view upperWord);
