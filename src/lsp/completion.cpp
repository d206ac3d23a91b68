#include "lsp/completion.h"

#include <string>

#include "kavrell/assembler.h"
#include "lsp/documenttext.h"

namespace {

// Serves the one probe source from memory.
class CProbeReader final : public CFileReader {
 public:
  explicit CProbeReader(const std::string& text) : text_(text) {}
  std::string Read(const std::string&, const std::string&) const override { return text_; }

 private:
  const std::string& text_;
};

struct CProbePlace {
  int32_t line = 0;    // 1-based
  int32_t column = 0;  // tab-expanded
};

// Whether the parser passes the word at `place`: the run's first diagnostic at or after it
// stands later (on the end of the text, or at the next token).
bool Passes(const std::string& source, const CProbePlace& place) {
  CStringConsole console;
  const CProbeReader reader(source);
  volatile std::sig_atomic_t running = 1;
  CAssembler assembler(console, &reader, &running);
  CAssemblerOptions options;
  options.places = false;
  options.halt = true;
  options.workingDirectory = "/";
  assembler.Assemble("/completion.asc", options);
  for (const CDiagnostic& diagnostic : assembler.Diagnostics()) {
    if (diagnostic.fileIndex != 0 || diagnostic.line < place.line) continue;
    if (diagnostic.line == place.line && diagnostic.column >= 0 &&
        diagnostic.column < place.column) {
      continue;
    }
    return diagnostic.line > place.line || diagnostic.column > place.column;
  }
  return true;
}

}  // namespace

std::vector<std::string> AcceptedWords(const std::string& typeStatement, std::string_view prefix) {
  std::string source = typeStatement;
  source += '\n';
  source += prefix;
  // The probe word's line and tab-expanded column.
  CProbePlace place;
  place.line = 2;
  size_t lineStart = typeStatement.size() + 1;
  for (size_t i = lineStart; i < source.size(); ++i) {
    if (source[i] == '\n' || (source[i] == '\r' && (i + 1 == source.size() || source[i + 1] != '\n'))) {
      ++place.line;
      lineStart = i + 1;
    }
  }
  for (size_t i = lineStart; i < source.size(); ++i) {
    place.column = source[i] == '\t' ? (place.column / 8 + 1) * 8 : place.column + 1;
  }
  const size_t base = source.size();
  const auto probe = [&](std::string_view word) {
    source.resize(base);
    source += word;
    source += ' ';
    return Passes(source, place);
  };
  std::vector<std::string> words;
  const bool broken = probe("|");
  for (const std::string_view word : CAssembler::ReservedWords()) {
    // M/TSR is written with its slash, which no word of a completion list holds.
    if (word.find('/') != std::string_view::npos) continue;
    if (broken || probe(word)) words.emplace_back(word);
  }
  return words;
}

namespace {

// Moves past a comment or string at i; false when none starts there.
bool SkipCommentOrString(std::string_view text, size_t& i) {
  if (SkipComment(text, i)) return true;
  if (text[i] != '\'') return false;
  // A string ends on its line.
  const size_t close = text.find_first_of("'\r\n", i + 1);
  i = close == std::string_view::npos ? text.size() : close + (text[close] == '\'' ? 1 : 0);
  return true;
}

}  // namespace

std::string_view StatementPrefix(std::string_view text, size_t offset, bool& inComment) {
  inComment = false;
  size_t start = 0;
  size_t i = 0;
  while (i < offset && i < text.size()) {
    if (text[i] == '.') {
      start = ++i;
    } else if (SkipCommentOrString(text, i)) {
      if (i > offset) {
        inComment = true;
        return {};
      }
    } else {
      ++i;
    }
  }
  return text.substr(start, offset - start);
}
