/*
 * Expands worddocs.def into a constant table and finds a word by scanning it in order, comparing
 * exact spelling and case.
 */
#include "lsp/worddocs.h"

#include <iterator>

namespace {

constexpr CWordDoc kWordDocs[] = {
#define KAVRELL_WORD(spelling, text) {spelling, text},
#include "lsp/worddocs.def"
#undef KAVRELL_WORD
};

}  // namespace

std::span<const CWordDoc> WordDocs() { return kWordDocs; }

std::string_view WordDescription(std::string_view upperWord) {
  for (const CWordDoc& doc : kWordDocs) {
    if (doc.word == upperWord) return doc.text;
  }
  return {};
}
