// Prints the fuzzing dictionary of the source language in libFuzzer's format: every
// reserved word, the directives, the operators and delimiters, and the include marker of
// the assembly fuzzer. Made at build time, so it follows the keyword table.

#include <cstdio>
#include <string_view>

#include "lexer/keywordtable.h"

namespace {

void Entry(std::string_view word) {
  std::printf("\"");
  for (const char c : word) {
    if (c == '"' || c == '\\') std::printf("\\");
    if (c == '\n') {
      std::printf("\\x0A");
    } else {
      std::printf("%c", c);
    }
  }
  std::printf("\"\n");
}

}  // namespace

int main() {
  for (const std::string_view word : CKeywordTable::Words()) Entry(word);
  for (const std::string_view word :
       {"%TYPE", "%ENTRY", "%INCLUDE", "%MACRO", "%ORG", "%PAGE", "%INCLUDE 'inc.asc'.",
        "\n//== inc.asc ==\n", ":=", "<-", "->", "+", "-", ".", ",", ";", ":", "=", "(", ")",
        "@", "#", "$", "%", "'", "(*", "*)", "//", "\n", "\r\n", "\t", "VEP2, 512.",
        "VEP3, 2048.", "VEP1, 256.", "$FFFF", "$8000", "255", "511", "65535"}) {
    Entry(word);
  }
  return 0;
}
