#pragma once

// Test support for the source input and the lexical analyzer: writes source files into a
// fresh temporary directory, opens an analyzer on one of them the way the parser does, and
// renders the token stream as one compact string, so that a table of cases can state the
// exact codes, texts, values and columns it expects:
//
//   1"LABEL"@0 116@5 3=12@7 E334@10
//
// is an identifier LABEL at column 0, ':' at 5, the number 12 at 7, then error 334 raised
// with the scanner's column 10 (the column the parser reports for a lexical error).

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assembly/assembly.h"
#include "diagnostics/kavrellexception.h"
#include "lexer/lexanalyzer.h"
#include "support/tempdir.h"
#include "platform/console.h"
#include "source/scaner.h"
#include "source/source.h"

namespace lextest {

// The recovery set the parser uses when an error leaves no statement under way.
inline const std::string kTokenDelimiters = "#!.,;:=<>+-()* \r";

using TempDir = support::CTempDir;

inline std::string Render(const CLexema& lexeme) {
  std::string out = std::to_string(lexeme.code);
  if (lexeme.code == kTokIdentifier || lexeme.code == kTokString) {
    out += "\"" + lexeme.text + "\"";
  }
  if (lexeme.code == kTokNumber) out += "=" + std::to_string(lexeme.value);
  return out + "@" + std::to_string(lexeme.column);
}

// One assembly with an analyzer over a main file written from a text.
struct Lexed {
  explicit Lexed(const std::string& mainText, const std::string& mainName = "main.asc")
      : assembly(console, &runFlag) {
    mainPath = dir.Write(mainName, mainText);
  }
  // Opens the analyzer; separate from construction so that tests can add files and
  // macros first.
  CLexAnalyzer& Open() {
    if (!lexer) lexer = std::make_unique<CLexAnalyzer>(assembly.source, assembly.keywords, mainPath);
    return *lexer;
  }

  // The tokens up to the end of the main file (133, included) or the first error, which
  // ends the string as E<number>@<scanner column>. With recover set, an error is followed
  // by the parser's delimiter skip and the scan goes on.
  std::string Tokens(bool recover = false, int limit = 500) {
    CLexAnalyzer& lex = Open();
    std::string out;
    CLexema lexeme;
    for (int i = 0; i < limit; ++i) {
      if (!out.empty()) out += " ";
      try {
        lex.GetLexema(lexeme);
      } catch (const CKavrellException& e) {
        if (e.IsFatal()) throw;
        out += "E" + std::to_string(e.Number()) + "@" +
               std::to_string(lex.GetPosition().column);
        if (!recover) return out;
        lex.SkipTo(kTokenDelimiters);
        continue;
      }
      out += Render(lexeme);
      if (lexeme.code == kTokEndOfFile) return out;
    }
    return out + "...";
  }

  // The next token, rendered.
  std::string Next() {
    CLexema lexeme;
    Open().GetLexema(lexeme);
    return Render(lexeme);
  }

  // The number of the recoverable diagnostic the next token raises, 0 if none.
  uint32_t NextError() {
    CLexema lexeme;
    try {
      Open().GetLexema(lexeme);
    } catch (const CKavrellException& e) {
      if (e.IsFatal()) throw;
      return e.Number();
    }
    return 0;
  }

  TempDir dir;
  std::string mainPath;
  volatile std::sig_atomic_t runFlag = 1;
  CStringConsole console;
  CAssembly assembly;
  std::unique_ptr<CLexAnalyzer> lexer;
};

}  // namespace lextest
