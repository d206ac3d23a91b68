// The requests that show a document's structure and change it: inlay hints, folding
// ranges, semantic tokens, workspace symbols, rename and code actions.

#include <algorithm>
#include <bit>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lsp/completion.h"
#include "lsp/jsonrpc.h"
#include "lsp/programrun.h"
#include "lsp/server.h"
#include "platform/paths.h"

namespace {

// The reserved words of the language, which no label or macro can be named: a fixed
// table, made once.
const std::set<std::string_view>& ReservedWordSet() {
  // The set keeps views and not copies, so the characters behind ReservedWords() must live as long
  // as the process. Lookups here pass upper-case text, because the comparison is by exact bytes.
  static const std::set<std::string_view> words = [] {
    const std::vector<std::string_view> list = CAssembler::ReservedWords();
    return std::set<std::string_view>(list.begin(), list.end());
  }();
  return words;
}

}  // namespace

using nlohmann::json;

namespace {

// Whether the two bytes at i are `a` and `b` (a comment's opening).
bool PairAt(std::string_view text, size_t i, char a, char b) {
  // The caller must pass an i inside the text: only the second byte is checked against the end, so
  // an opening cut off by the end of the text is no match.
  return text[i] == a && i + 1 < text.size() && text[i + 1] == b;
}

// Symbol kinds as the Language Server Protocol numbers them; labels are shown as functions and
// macros as constants.
constexpr int kSymbolFunction = 12;
constexpr int kSymbolConstant = 14;

// HexText puts one character before its digits, which substr(1) drops.
std::string Hex(uint32_t value, int digits) { return HexText(value, digits).substr(1); }

// Calls fn(line, begin, end) for every token of a document outside its comments, with
// whether it stands inside a string (a macro body). Comments may run over lines.
template <typename Fn>
void ForEachToken(const CDocumentText& text, Fn&& fn) {
  // These two flags live outside the line loop, so a comment left open on one line goes on in the
  // next. At most one of them is set at a time, since an opening is looked for only when both are
  // clear.
  bool inBlock = false;  // inside (* ... *)
  bool inBrace = false;  // inside { ... }
  for (size_t lineIndex = 0; lineIndex < text.LineCount(); ++lineIndex) {
    const std::string_view line = text.Line(lineIndex);
    size_t i = 0;
    // Made anew for each line, so a quote left open ends with its line and cannot turn the rest of
    // the document into a string.
    bool inString = false;
    while (i < line.size()) {
      if (inBlock) {
        // The search starts after the two bytes of the opening, so the star of "(*)" does not
        // serve to close the same comment.
        const size_t close = line.find("*)", i);
        if (close == std::string_view::npos) break;
        inBlock = false;
        i = close + 2;
        continue;
      }
      if (inBrace) {
        const size_t close = line.find('}', i);
        if (close == std::string_view::npos) break;
        inBrace = false;
        i = close + 1;
        continue;
      }
      const char c = line[i];
      // The quote is stepped over here and not given to TokenAt, which would take the whole string
      // as one token. That way the words of a macro body reach fn one at a time, with inString
      // true.
      if (c == '\'') {
        inString = !inString;
        ++i;
      } else if (PairAt(line, i, '(', '*')) {
        inBlock = true;
        i += 2;
      } else if (c == '{') {
        inBrace = true;
        ++i;
      } else if (PairAt(line, i, '/', '/')) {
        break;
      } else if (c == ' ' || c == '\t') {
        ++i;
      } else {
        auto [begin, end] = TokenAt(line, i);
        // TokenAt may give an empty range; taking at least one byte keeps the loop moving and
        // gives fn a first byte it can read.
        if (end <= begin) end = begin + 1;
        fn(lineIndex, begin, end, inString);
        i = end;
      }
    }
  }
}

bool IsIdentifier(std::string_view name) {
  // The first byte must be a letter, though IsWordByte would also let a digit, '_' or '\' stand
  // there: "A1" passes and "1A" does not. The cast matters because isalpha is undefined for
  // negative char values.
  if (name.empty() || std::isalpha(static_cast<unsigned char>(name[0])) == 0) return false;
  for (const char c : name) {
    if (!IsWordByte(c)) return false;
  }
  return true;
}

// The name as the assembler compares it: upper case, its first 20 characters.
std::string Significant(std::string_view name) { return UpperCase(name.substr(0, 20)); }

}  // namespace

// Collects two groups of labels from the program's last run, one for placed words and one for
// %ENTRY slots, then merges them by line. Line numbers of the run are 1-based and those of the
// protocol 0-based, hence the "- 1" in each comparison. Without a document, a run or the text the
// run read, the answer is an empty array.
json CLspServer::InlayHints(const json& params) {
  std::string path;
  const Document* document = DocumentOf(params, path);
  json hints = json::array();
  if (document == nullptr) return hints;
  int32_t fileIndex = -1;
  const CProgramRun* run = RunFor(path, fileIndex);
  if (run == nullptr) return hints;
  const CDocumentText* text = run->Text(fileIndex);
  if (text == nullptr) return hints;
  const json& range = params.at("range");
  const int64_t first = IntegerOf(range.at("start").at("line"));
  const int64_t last = IntegerOf(range.at("end").at("line"));
  // The words of each line, after the line: bank:address and the word, as the listing
  // shows them; a line of many words (macro calls) shows the first few.
  constexpr size_t kShown = 4;
  std::map<int32_t, std::vector<std::string>> byLine;
  for (const CPlacedWord& word : run->words) {
    if (word.fileIndex != fileIndex || word.lastLine < 1 || word.lastLine - 1 < first ||
        word.lastLine - 1 > last) {
      continue;
    }
    // A word of bank 1 at address 0x123 begins "1:123 ", followed by its value in eight digits.
    byLine[word.lastLine].push_back(std::to_string(word.bank) + ":" +
                                    Hex(static_cast<uint32_t>(word.address), 3) + " " +
                                    Hex(word.word, 8));
  }
  // The slots each %ENTRY fills, after its last line.
  std::map<int32_t, std::vector<std::string>> entries;
  for (const CSourcePlace& place : run->places) {
    if (place.kind != CSourcePlace::Kind::kEntry || place.fileIndex != fileIndex) continue;
    // Starts as the line of the statement and is handed to EntrySlotsAt to be moved to the
    // statement's last line. The range test uses the last line, so a statement that begins above
    // the visible range still gets its hint when it ends inside it.
    int32_t lastLine = place.line;
    const auto slots = EntrySlotsAt(*run, fileIndex, place.line, *text, &lastLine);
    if (slots.empty() || lastLine - 1 < first || lastLine - 1 > last) continue;
    std::string label = "entry";
    for (const CEntrySlot& slot : slots) {
      // "entry" has five characters, so a longer label already holds a slot and the next one needs
      // a comma. Two slots give "entry 0:123 even, 0:123 odd".
      label += (label.size() > 5 ? ", " : " ") + std::to_string(slot.bank) + ":" +
               Hex(slot.address, 3) + (slot.half == 0 ? " even" : " odd");
    }
    entries[lastLine].push_back(label);
  }
  // In line order, the words of a line before its entry slots: sorted by line before they
  // are made JSON values, which compare slowly.
  std::vector<std::pair<int32_t, std::string>> labelled;
  // The words are appended before the entry slots, and the stable sort below keeps that order for
  // two labels of one line.
  for (auto* group : {&byLine, &entries}) {
    for (const auto& [line, labels] : *group) {
      std::string label;
      // With six labels on a line the first four are joined by two blanks and "  +2" follows.
      for (size_t i = 0; i < labels.size() && i < kShown; ++i) label += (i == 0 ? "" : "  ") + labels[i];
      if (labels.size() > kShown) label += "  +" + std::to_string(labels.size() - kShown);
      labelled.emplace_back(line, std::move(label));
    }
  }
  std::stable_sort(labelled.begin(), labelled.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [line, label] : labelled) {
    const std::string_view raw = document->text.Line(static_cast<size_t>(line - 1));
    // The hint stands after the last character of the line, counted in UTF-16 units as the
    // protocol wants it. The line is taken from the open document and not from the text the run
    // read.
    hints.push_back({{"position", ProtocolPosition(line - 1, ByteToUtf16(raw, raw.size()))},
                     {"label", std::move(label)},
                     {"paddingLeft", true}});
  }
  return hints;
}

// Works on the document's text alone and needs no run, so folding is there even when the program
// cannot be assembled. It scans the whole text by byte offset and asks PositionOf for lines, which
// lets a comment or a statement cross line ends without extra state.
json CLspServer::FoldingRanges(const json& params) {
  std::string path;
  const Document* document = DocumentOf(params, path);
  json ranges = json::array();
  if (document == nullptr) return ranges;
  const CDocumentText& text = document->text;
  const std::string_view all = text.Text();
  // Comments over several lines, runs of // lines, and %MACRO statements over several
  // lines.
  int64_t slashRun = -1;
  // The first and last line of the current run of // comments. A negative slashRun means that no
  // run is open, and slashLast is then without meaning.
  int64_t slashLast = -1;
  auto closeSlashRun = [&] {
    // A run of a single line has nothing to fold and is dropped.
    if (slashRun >= 0 && slashLast > slashRun) {
      ranges.push_back({{"startLine", slashRun}, {"endLine", slashLast}, {"kind", "comment"}});
    }
    slashRun = -1;
  };
  size_t i = 0;
  while (i < all.size()) {
    const char c = all[i];
    if (c == '\'') {
      // A string ends at its closing quote or at the line end, whichever comes first, so a stray
      // quote hides comment openings no further than its own line.
      const size_t close = all.find_first_of("'\r\n", i + 1);
      i = close == std::string_view::npos ? all.size() : close + 1;
    } else if (PairAt(all, i, '(', '*') || c == '{') {
      // The search begins past the opening, one byte for a brace and two for "(*". A comment that
      // is not closed reaches to the end of the text.
      const size_t close = c == '{' ? all.find('}', i + 1) : all.find("*)", i + 2);
      const size_t end = close == std::string_view::npos ? all.size() : close;
      const int64_t from = text.PositionOf(i).line;
      const int64_t to = text.PositionOf(end).line;
      closeSlashRun();
      if (to > from) ranges.push_back({{"startLine", from}, {"endLine", to}, {"kind", "comment"}});
      i = close == std::string_view::npos ? all.size() : close + (c == '{' ? 1 : 2);
    } else if (PairAt(all, i, '/', '/')) {
      const int64_t line = text.PositionOf(i).line;
      if (slashRun < 0 || line != slashLast + 1) {
        closeSlashRun();
        slashRun = line;
      }
      slashLast = line;
      const size_t close = all.find_first_of("\r\n", i);
      i = close == std::string_view::npos ? all.size() : close;
    } else if (c == '%' && i + 6 <= all.size() && UpperCase(all.substr(i, 6)) == "%MACRO" &&
               (i + 6 == all.size() || !IsWordByte(all[i + 6]))) {
      const size_t end = StatementEnd(all, i);
      const int64_t from = text.PositionOf(i).line;
      // StatementEnd gives the offset after the full stop, so end - 1 is the stop itself. When
      // there is no stop and the text ends in a line end, this also keeps the empty last line out
      // of the fold.
      const int64_t to = text.PositionOf(end == 0 ? 0 : end - 1).line;
      if (to > from) ranges.push_back({{"startLine", from}, {"endLine", to}, {"kind", "region"}});
      // Guarantees progress of at least one byte whatever StatementEnd answers.
      i = std::max(end, i + 1);
    } else {
      // Code ends a run of // lines, while blanks and line ends do not. Comments trailing on
      // consecutive lines of code therefore make no fold: the code of the second line closes the
      // run the first one opened.
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') closeSlashRun();
      ++i;
    }
  }
  // A run that reaches the end of the text has met nothing that would close it.
  closeSlashRun();
  std::stable_sort(ranges.begin(), ranges.end(), [](const json& a, const json& b) {
    return a["startLine"].get<int64_t>() < b["startLine"].get<int64_t>();
  });
  return ranges;
}

// The legend of the semantic tokens, in the order of their type numbers.
const std::vector<std::string>& SemanticTokenTypes() {
  // The place of a name in this list is the type number sent with each token, so it must agree
  // with the enum in SemanticTokens: kNumber is 4 and so is the index of "number". Insert or move
  // an entry in both together.
  static const std::vector<std::string> kTypes = {"function", "macro", "decorator", "keyword",
                                                  "number", "enumMember"};
  return kTypes;
}

// Combines two sources: the spelling of a token settles directives, macro calls, numbers and words
// of the language, while the run tells which names are labels or macro definitions. Without a run
// the spelling alone is used, and names the run would have known stay without a type.
json CLspServer::SemanticTokens(const json& params) {
  enum : int { kLabel, kMacro, kDirective, kSubinstruction, kNumber, kWord };
  std::string path;
  const Document* document = DocumentOf(params, path);
  // Five numbers a token, made a JSON array once they are all known.
  std::vector<int64_t> data;
  if (document == nullptr) return {{"data", json::array()}};
  int32_t fileIndex = -1;
  const CProgramRun* run = RunFor(path, fileIndex);
  // The labels and macro names the assembly read in this file, by line and column.
  std::unordered_map<int64_t, int> named;
  if (run != nullptr) {
    for (const CSourcePlace& place : run->places) {
      if (place.fileIndex != fileIndex || place.line < 1) continue;
      if (place.kind == CSourcePlace::Kind::kLabelDefinition ||
          place.kind == CSourcePlace::Kind::kLabelReference) {
        named[(int64_t{place.line} << 32) | place.column] = kLabel;
      } else if (place.kind == CSourcePlace::Kind::kMacroDefinition) {
        named[(int64_t{place.line} << 32) | place.column] = kMacro;
      }
    }
  }
  static const std::set<std::string, std::less<>> kSubinstructions = {
      "NOP", "RAM", "IF", "AU", "CHAN", "DEC_RETURN", "REPEAT", "END", "GOTO", "CALL", "RETURN"};
  const std::set<std::string_view>& keywords = ReservedWordSet();
  const CDocumentText& text = document->text;
  // The line and start of the last token written, which the next one is counted from.
  int64_t lastLine = 0;
  int64_t lastStart = 0;
  ForEachToken(text, [&](size_t lineIndex, size_t begin, size_t end, bool inString) {
    // Text inside strings, and so the body of a macro, gets no token.
    if (inString) return;
    const std::string_view line = text.Line(lineIndex);
    const char first = line[begin];
    int type = -1;
    // A sign that stands alone is one byte long and gets no type; the tests for '@' and '$' follow
    // the same rule.
    if (first == '%' && end > begin + 1) {
      type = kDirective;
    } else if (first == '@' && end > begin + 1) {
      type = kMacro;
    } else if (std::isdigit(static_cast<unsigned char>(first)) != 0 ||
               (first == '$' && end > begin + 1)) {
      type = kNumber;
    } else if (std::isalpha(static_cast<unsigned char>(first)) != 0) {
      const std::string upper = UpperCase(line.substr(begin, end - begin));
      const auto column = static_cast<int32_t>(ByteToExpandedColumn(line, begin));
      const auto found = named.find((static_cast<int64_t>(lineIndex + 1) << 32) | column);
      // What the run found at this place goes before the word tables, and kSubinstructions before
      // the reserved words, so a word found in both tables gets the first one's type.
      if (found != named.end()) {
        type = found->second;
      } else if (kSubinstructions.count(upper) != 0) {
        type = kSubinstruction;
      } else if (keywords.count(upper) != 0) {
        type = kWord;
      }
    }
    // A token without a type leaves lastLine and lastStart as they are, because the distances
    // count from the last token sent and not from the last one seen.
    if (type < 0) return;
    const auto lineNumber = static_cast<int64_t>(lineIndex);
    const int64_t start = ByteToUtf16(line, begin);
    const int64_t length = ByteToUtf16(line, end) - start;
    data.insert(data.end(), {lineNumber - lastLine,
                             lineNumber == lastLine ? start - lastStart : start, length,
                             int64_t{type}, 0});
    lastLine = lineNumber;
    lastStart = start;
  });
  return {{"data", data}};
}

// Searches the label and macro definitions of the current runs and, with a workspace folder, of
// programs assembled just for this request. Names match when they contain the query, and an empty
// query matches every name.
json CLspServer::WorkspaceSymbols(const json& params) {
  const std::string query = UpperCase(params.value("query", std::string()));
  json symbols = json::array();
  std::set<std::string> seen;
  Flush();
  // Owns the runs made here until the answer is built; runs holds plain pointers to them. The
  // unique_ptr keeps those pointers valid when this vector grows.
  std::vector<std::unique_ptr<CProgramRun>> extra;
  std::vector<const CProgramRun*> runs = CurrentRuns();
  // The programs of the workspace folder that no open document belongs to, too.
  if (!root_.empty()) {
    for (const std::string& program : FolderPrograms(root_)) {
      // A program with an entry in runs_ is not assembled a second time.
      if (runs_.count(program) != 0) continue;
      CAssemblerOptions options;
      options.workingDirectory = WorkingDirectoryFor(program);
      options.maxErrors = maxErrors_;
      // The lookup answers null for every path, so these runs are given no editor buffers.
      extra.push_back(AssembleProgram(program, options,
                                      [](const std::string&) -> const CDocumentText* { return nullptr; },
                                      &runFlag_));
      runs.push_back(extra.back().get());
    }
  }
  for (const CProgramRun* run : runs) {
    for (const CSourcePlace& place : run->places) {
      const bool label = place.kind == CSourcePlace::Kind::kLabelDefinition;
      if ((!label && place.kind != CSourcePlace::Kind::kMacroDefinition) || place.line < 1) continue;
      if (!query.empty() && place.name.find(query) == std::string::npos) continue;
      json location = LocationOf(*run, place.fileIndex, place.line, place.column);
      // Two programs that include the same file both report its definitions. The location as text
      // serves as the key, so each place is listed once.
      const std::string key = location.dump();
      if (!seen.insert(key).second) continue;
      json symbol = {{"name", place.name},
                     {"kind", label ? kSymbolFunction : kSymbolConstant},
                     {"location", std::move(location)}};
      if (label) symbol["containerName"] = "bank " + std::to_string(place.bank);
      symbols.push_back(std::move(symbol));
    }
  }
  return symbols;
}

// What a rename at a position renames: a label of one bank, or a macro.
struct CLspServer::RenameTarget {
  bool macro = false;
  std::string name;  // significant, upper case
  // Stays -1 for a macro, which belongs to no bank; Rename compares it for labels only.
  int32_t bank = -1;
  json range;        // the name under the cursor
};

// Finds the word under the cursor in the open document, then looks for a place of the run at
// exactly that line and column. On success the run and file index are left for the caller, so that
// Rename works on the same run. When the answer is false, target may be partly filled and must not
// be used.
bool CLspServer::FindRenameTarget(const json& params, RenameTarget& target,
                                  const CProgramRun*& run, int32_t& fileIndex) {
  std::string path;
  const Document* document = DocumentOf(params, path);
  if (document == nullptr) return false;
  run = RunFor(path, fileIndex);
  if (run == nullptr) return false;
  const json& at = params.at("position");
  const CTextPosition position{IntegerOf(at.at("line")), IntegerOf(at.at("character"))};
  const CWordAt word = WordAtPosition(document->text, position);
  if (word.name.empty()) return false;
  const std::string_view raw = document->text.Line(static_cast<size_t>(position.line));
  target.range = ProtocolRange(position.line, ByteToUtf16(raw, word.begin), ByteToUtf16(raw, word.end));
  const auto line = static_cast<int32_t>(position.line + 1);
  for (const CSourcePlace& place : run->places) {
    if (place.fileIndex != fileIndex || place.line != line || place.column != word.column) continue;
    if (place.kind == CSourcePlace::Kind::kLabelDefinition ||
        place.kind == CSourcePlace::Kind::kLabelReference) {
      // Name and bank come from the place and not from the word, so a reference leads to the bank
      // it looks in, which Rename needs to tell apart labels of the same name.
      target.name = place.name;
      target.bank = place.bank;
      return true;
    }
    if (place.kind == CSourcePlace::Kind::kMacroDefinition) {
      target.macro = true;
      target.name = place.name;
      return true;
    }
  }
  // A call is not looked up by position but by name among the macros of the run, so a call to a
  // macro the run does not know cannot be renamed.
  if (word.macroCall) {
    for (const CMacroSymbol& macro : run->macros) {
      if (macro.name == word.name) {
        target.macro = true;
        target.name = word.name;
        return true;
      }
    }
  }
  return false;
}

// A null answer tells the client that nothing here can be renamed. The placeholder is the name as
// the assembler compares it, in upper case and cut to its significant characters, and may differ
// from the spelling in the source.
json CLspServer::PrepareRename(const json& params) {
  RenameTarget target;
  const CProgramRun* run = nullptr;
  int32_t fileIndex = -1;
  if (!FindRenameTarget(params, target, run, fileIndex)) return nullptr;
  return {{"range", target.range}, {"placeholder", target.name}};
}

// Checks the new name first and only then collects edits, so a refused rename changes nothing;
// refusal is set on each path that returns null. Edits are grouped by file and written against the
// text the run read, since the places of the run refer to that text.
json CLspServer::Rename(const json& params, std::string& refusal) {
  RenameTarget target;
  const CProgramRun* run = nullptr;
  int32_t fileIndex = -1;
  const std::string newName = params.at("newName").get<std::string>();
  if (!FindRenameTarget(params, target, run, fileIndex)) {
    refusal = "only a label or a macro can be renamed";
    return nullptr;
  }
  const std::set<std::string_view>& keywords = ReservedWordSet();
  // Collisions are judged on this shortened form: two names that differ only after the 20th
  // character are the same name to the assembler.
  const std::string upper = Significant(newName);
  if (!IsIdentifier(newName) || keywords.count(UpperCase(newName)) != 0) {
    refusal = "'" + newName + "' is no name a label or a macro can have";
    return nullptr;
  }
  // The new name must not meet another of its kind, where the assembler would see both.
  if (!target.macro) {
    for (const CLabelSymbol& label : run->labels) {
      // The last test lets a label keep its significant name, so "LOOP" can become "Loop". A label
      // of the same name in another bank is no obstacle.
      if (Significant(label.name) == upper && label.bank == target.bank && upper != target.name) {
        refusal = "bank " + std::to_string(target.bank) + " has a label " + label.name;
        return nullptr;
      }
    }
  } else {
    for (const CMacroSymbol& macro : run->macros) {
      if (macro.name == upper && upper != target.name) {
        refusal = "a macro " + macro.name + " is defined";
        return nullptr;
      }
    }
  }
  std::map<std::string, json> changes;
  auto add = [&](int32_t file, int32_t line, size_t begin, size_t end) {
    const CDocumentText* text = run->Text(file);
    if (text == nullptr) return;
    const std::string_view raw = text->Line(static_cast<size_t>(line));
    const std::string& full = run->files[static_cast<size_t>(file)].fullPath;
    // An open document keeps the URI stored with it; one is built from the path only for files
    // that are not open.
    const auto open = documents_.find(full);
    const std::string uri = open != documents_.end() ? open->second.uri : PathToUri(full);
    auto& edits = changes[uri];
    if (edits.is_null()) edits = json::array();
    edits.push_back({{"range", ProtocolRange(line, ByteToUtf16(raw, begin), ByteToUtf16(raw, end))},
                     {"newText", newName}});
  };
  // The places already edited, by file, line and column. A place the run reports twice must give
  // one edit, because the protocol does not allow edits of one file to overlap.
  std::set<std::tuple<int32_t, int32_t, int32_t>> done;
  for (const CSourcePlace& place : run->places) {
    const bool label = place.kind == CSourcePlace::Kind::kLabelDefinition ||
                       place.kind == CSourcePlace::Kind::kLabelReference;
    const bool macro = place.kind == CSourcePlace::Kind::kMacroDefinition;
    // For a macro only its definitions pass here; its calls are found by the token scan below.
    if (place.name != target.name || place.line < 1 || (target.macro ? !macro : !label)) continue;
    if (label && place.bank != target.bank) continue;
    // A reference inside a macro body stands at the call: the body is renamed below.
    const CDocumentText* text = run->Text(place.fileIndex);
    if (text == nullptr) continue;
    const std::string_view raw = text->Line(static_cast<size_t>(place.line - 1));
    const size_t byte = ExpandedColumnToByte(raw, place.column);
    const auto [begin, end] = WordAround(raw, byte);
    // Comparing the significant form also accepts a source spelling in lower case or with more
    // than 20 characters, and the edit then replaces the whole word.
    if (Significant(raw.substr(begin, end - begin)) != target.name) continue;
    if (!done.insert({place.fileIndex, place.line, place.column}).second) continue;
    add(place.fileIndex, place.line - 1, begin, end);
  }
  if (target.macro) {
    // Every call, in the files of the program and inside macro bodies.
    for (size_t file = 0; file < run->files.size(); ++file) {
      const CDocumentText* text = run->Text(static_cast<int32_t>(file));
      if (text == nullptr) continue;
      ForEachToken(*text, [&](size_t line, size_t begin, size_t end, bool) {
        const std::string_view raw = text->Line(line);
        // The string flag is ignored on purpose of the scan: calls inside macro bodies count too.
        // The token includes the '@', so the name starts one byte later, and the edit leaves the
        // sign in place.
        if (raw[begin] != '@' || Significant(raw.substr(begin + 1, end - begin - 1)) != target.name) return;
        add(static_cast<int32_t>(file), static_cast<int32_t>(line), begin + 1, end);
      });
    }
  }
  return {{"changes", changes}};
}

namespace {

// The end of the last token before `to` in the statement that starts at `from`, skipping
// blanks, line ends and comments; `from` when there is none.
size_t LastTokenEnd(std::string_view text, size_t from, size_t to) {
  // Moves only past bytes that belong to a token, so blanks and comments before `to` do not count.
  // It stays at `from` when nothing else is found, which the caller takes as a statement with no
  // token yet.
  size_t last = from;
  size_t i = from;
  while (i < to) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (SkipComment(text, i)) {
      // A comment may run past `to`, and the result must not.
      i = std::min(i, to);
    } else if (c == '\'') {
      const size_t close = text.find_first_of("'\r\n", i + 1);
      // A closing quote is part of the string, but a line end that cuts it short is not and is
      // left for the blank branch.
      i = close == std::string_view::npos ? to : close + (text[close] == '\'' ? 1 : 0);
      last = std::min(i, to);
    } else {
      ++i;
      last = i;
    }
  }
  return last;
}

// The inputs of an entry condition key, each a hexadecimal digit: 0, 1 or 2 for either.
std::string ConditionText(uint32_t key) {
  static const char* const kInputs[] = {"HSR1", "HSR0", "LSR", "M/TSR", "PIN", "FLAG0"};
  std::string out;
  for (int i = 0; i < 6; ++i) {
    // The first input has the highest digit, with shifts 20, 16 and so on down to 0. The key
    // 0x012222 gives "HSR1 = 0, HSR0 = 1", and the four inputs with digit 2 are left out.
    const uint32_t digit = key >> (20 - 4 * i) & 0xF;
    if (digit > 1) continue;
    out += (out.empty() ? "" : ", ") + std::string(kInputs[i]) + " = " + std::to_string(digit);
  }
  return out;
}

// Start and end of the range are the same position, which makes the edit a pure insertion.
json TextEditAt(const std::string& uri, const CDocumentText& text, size_t offset,
                const std::string& insert) {
  const CTextPosition at = text.PositionOf(offset);
  return {{"changes",
           {{uri, json::array({{{"range", {{"start", ProtocolPosition(at.line, at.character)},
                                           {"end", ProtocolPosition(at.line, at.character)}}},
                                {"newText", insert}}})}}}};
}

// The offset just after the line end of a 1-based line (the text's end for its last).
size_t AfterLine(const CDocumentText& text, int32_t line) {
  if (static_cast<size_t>(line) >= text.LineCount()) return text.Text().size();
  return text.OffsetOf({line, 0});
}

}  // namespace

// Assembles the program of a run again with `insert` placed in one of its files. The edit is made
// in a copy, so neither the run nor the open document changes. Null when the run has no text for
// the file.
std::unique_ptr<CProgramRun> CLspServer::AssembleEdited(const CProgramRun& run, int32_t file,
                                                        size_t offset, const std::string& insert) {
  const CDocumentText* text = run.Text(file);
  if (text == nullptr) return nullptr;
  // substr throws for an offset beyond the end, so the offset is clamped first.
  offset = std::min(offset, text->Text().size());
  CDocumentText edited(text->Text().substr(0, offset) + insert + text->Text().substr(offset));
  const std::string& editedPath = run.files[static_cast<size_t>(file)].fullPath;
  // The edited file must be tested before the open documents, or an open buffer of the same path
  // would hide the insertion. The lambda refers to `edited`, which lives until AssembleProgram has
  // returned.
  const CBufferLookup buffers = [&](const std::string& path) -> const CDocumentText* {
    if (path == editedPath) return &edited;
    const auto found = documents_.find(path);
    return found == documents_.end() ? nullptr : &found->second.text;
  };
  CAssemblerOptions options;
  options.workingDirectory = run.workingDirectory;
  options.maxErrors = maxErrors_;
  return AssembleProgram(run.path, options, buffers, &runFlag_);
}

// Each call costs a full assembly of the program, so CodeActions makes its cheaper checks first
// and calls this last.
bool CLspServer::Mends(const CProgramRun& run, int32_t file, size_t offset,
                       const std::string& insert, uint32_t number) {
  // The program assembled again with the text inserted: the fix is offered only when it
  // leaves fewer diagnostics of that number and no more errors.
  const auto after = AssembleEdited(run, file, offset, insert);
  if (after == nullptr) return false;
  auto count = [](const CProgramRun& r, uint32_t n) {
    size_t found = 0;
    for (const CDiagnostic& d : r.diagnostics) found += d.number == n ? 1 : 0;
    return found;
  };
  // Both halves are needed: an insertion that removes one diagnostic of the number but raises the
  // errors from 3 to 4 is turned down.
  return count(*after, number) < count(run, number) &&
         after->assembler->ErrorCount() <= run.assembler->ErrorCount();
}

// Proposes insertions of three kinds: a full stop, a label definition and %ENTRY statements. The
// first two follow from single diagnostics in the requested lines, the third from the entry slots
// of the whole program. Each candidate is tried with Mends before it is offered.
json CLspServer::CodeActions(const json& params) {
  std::string path;
  const Document* document = DocumentOf(params, path);
  json actions = json::array();
  if (document == nullptr) return actions;
  int32_t fileIndex = -1;
  const CProgramRun* run = RunFor(path, fileIndex);
  if (run == nullptr) return actions;
  const json& range = params.at("range");
  const int64_t first = IntegerOf(range.at("start").at("line"));
  const int64_t last = IntegerOf(range.at("end").at("line"));
  auto uriOf = [&](int32_t file) {
    const std::string& full = run->files[static_cast<size_t>(file)].fullPath;
    const auto open = documents_.find(full);
    return open != documents_.end() ? open->second.uri : PathToUri(full);
  };
  auto action = [&](const std::string& title, json edit) {
    actions.push_back({{"title", title}, {"kind", "quickfix"}, {"edit", std::move(edit)}});
  };
  // Keys of the fixes already tried, so that several diagnostics pointing to one fix give one
  // action. The key is entered before Mends runs, so a candidate that failed is not assembled
  // again either.
  std::set<std::string> offered;
  for (const CDiagnostic& diagnostic : run->diagnostics) {
    const int32_t file = diagnostic.fileIndex;
    const CDocumentText* text = run->Text(file);
    if (text == nullptr) continue;
    const bool here = file == fileIndex && diagnostic.line - 1 >= first && diagnostic.line - 1 <= last;
    if (here && diagnostic.column >= 0 && diagnostic.kind == CDiagnostic::Kind::kError &&
        diagnostic.number != kErrLabelNotFound) {
      // A statement left without its full stop at a line end: the parser refuses the
      // first token of the next line, whatever it expected there. The full stop goes
      // after the last token before it, and is offered when that mends the error.
      const std::string_view raw = text->Line(static_cast<size_t>(diagnostic.line - 1));
      const size_t byte = ExpandedColumnToByte(raw, diagnostic.column);
      size_t indent = 0;
      while (indent < raw.size() && (raw[indent] == ' ' || raw[indent] == '\t')) ++indent;
      // Only an error on the first token of its line can come from a stop missing on an earlier
      // line.
      if (byte != indent) continue;
      const size_t at = text->OffsetOf({diagnostic.line - 1, 0}) + byte;
      bool inComment = false;
      // The statement prefix ends at the refused token, so its length leads back to the start of
      // the statement.
      const size_t start = at - StatementPrefix(text->Text(), at, inComment).size();
      const size_t end = LastTokenEnd(text->Text(), start, at);
      if (inComment || end <= start || text->PositionOf(end).line >= diagnostic.line - 1 ||
          !offered.insert("stop" + std::to_string(end)).second ||
          !Mends(*run, file, end, ".", diagnostic.number)) {
        continue;
      }
      action("Add the missing full stop", TextEditAt(uriOf(file), *text, end, "."));
    } else if (here && diagnostic.number == kErrLabelNotFound) {
      // The label is defined after the last word of the bank the reference looks in: the
      // reference of the line to a name its bank does not define.
      std::string name;
      // When no undefined reference is found on the line, the name stays empty and IsIdentifier
      // turns the candidate down below.
      int32_t bank = -1;
      for (const CSourcePlace& place : run->places) {
        if (place.kind != CSourcePlace::Kind::kLabelReference || place.fileIndex != file ||
            place.line != diagnostic.line) {
          continue;
        }
        bool defined = false;
        for (const CLabelSymbol& label : run->labels) {
          defined = defined || (Significant(label.name) == place.name && label.bank == place.bank);
        }
        if (defined) continue;
        const std::string_view raw = text->Line(static_cast<size_t>(place.line - 1));
        const auto [begin, end] = WordAround(raw, ExpandedColumnToByte(raw, place.column));
        // Taken from the source and not from the place, so the new definition is spelled as the
        // reference is.
        name = std::string(raw.substr(begin, end - begin));
        bank = place.bank;
        break;
      }
      const CPlacedWord* lastWord = nullptr;
      for (const CPlacedWord& word : run->words) {
        // The word with the highest address in the bank marks where its code ends. Words without a
        // source line are passed over, since there would be no line to insert after.
        if (word.bank == bank && word.lastLine > 0 &&
            (lastWord == nullptr || word.address > lastWord->address)) {
          lastWord = &word;
        }
      }
      if (!IsIdentifier(name) || lastWord == nullptr || !offered.insert("label" + name).second) continue;
      const CDocumentText* target = run->Text(lastWord->fileIndex);
      if (target == nullptr) continue;
      const size_t offset = AfterLine(*target, lastWord->lastLine);
      // At the end of a text whose last line has no line end, the label would otherwise be joined
      // to that line.
      const bool needsLineEnd = offset == target->Text().size() && !target->Text().empty() &&
                                target->Text().back() != '\n' && target->Text().back() != '\r';
      const std::string insert = std::string(needsLineEnd ? "\n" : "") + name + ":\tNOP.\n";
      if (!Mends(*run, lastWord->fileIndex, offset, insert, kErrLabelNotFound)) continue;
      action("Define " + name + " at the end of the code of bank " + std::to_string(bank),
             TextEditAt(uriOf(lastWord->fileIndex), *target, offset, insert));
    }
  }
  // Functions whose entry slots are declared only in part: the rest, with the start of
  // their first declaration, after their last %ENTRY statement.
  bool undefined = false;
  // The entry slots are only worked through when the run warned about undefined entries.
  for (const CDiagnostic& d : run->diagnostics) undefined = undefined || d.number == kWarnUndefinedEntries;
  if (!undefined) return actions;
  struct Function {
    // One bit for each of the 16 slots of a function; 0xFFFF means that nothing is missing.
    uint16_t declared = 0;
    // Points into `declared`, which is const and outlives the map, so the pointer stays good.
    const CDeclaredEntry* firstEntry = nullptr;
    int32_t file = -1;
    int32_t lastLine = -1;  // of its last %ENTRY statement
  };
  std::map<uint32_t, Function> functions;  // by bank * 16 + function
  int32_t declarationFile = -1;
  int32_t declarationLine = -1;
  const std::vector<CDeclaredEntry> declared = run->assembler->DeclaredEntries();
  for (const CDeclaredEntry& entry : declared) {
    // An entry that does not open a declaration belongs to the last one opened, so file and line
    // carry over from one entry to the next. This comes before the overlap test, so an overlapped
    // opening entry still sets the place for those after it.
    if (entry.opensDeclaration && entry.line >= 0) {
      declarationFile = entry.fileIndex;
      declarationLine = entry.line;
    }
    if (entry.overlapped) continue;
    const uint32_t rom = entry.romAddress;
    if (rom % kBankWords < kEntryRegion) continue;
    const uint32_t function = (rom % kBankWords - kEntryRegion) / 8;
    // Eight addresses with two halves each make the 16 slots. Offset 19 in the region with half 1
    // is function 19 / 8 = 2 and slot 3 * 2 + 1 = 7.
    const uint32_t slot = (rom % kBankWords - kEntryRegion) % 8 * 2 + static_cast<uint32_t>(entry.half);
    // Bank 3 and function 2 give the key 50, which is taken apart below by 50 / 16 and 50 % 16.
    Function& f = functions[rom / kBankWords * 16 + function];
    f.declared = static_cast<uint16_t>(f.declared | 1u << slot);
    if (f.firstEntry == nullptr) f.firstEntry = &entry;
    if (declarationFile >= 0) {
      const CDocumentText* text = run->Text(declarationFile);
      int32_t lastLine = declarationLine;
      if (text != nullptr) EntrySlotsAt(*run, declarationFile, declarationLine, *text, &lastLine);
      f.file = declarationFile;
      f.lastLine = std::max(f.lastLine, lastLine);
    }
  }
  // On the %TYPE line of the program's first file the fixes of all incomplete functions are
  // offered; elsewhere only those whose last %ENTRY statement ends in the requested lines.
  const bool onType = fileIndex == 0 && run->TypeLine() >= first && run->TypeLine() <= last;
  for (const auto& [key, f] : functions) {
    if (f.declared == 0xFFFF || f.file < 0 || f.firstEntry == nullptr) continue;
    if (!onType && !(f.file == fileIndex && f.lastLine - 1 >= first && f.lastLine - 1 <= last)) {
      continue;
    }
    // Conditions whose slots are all missing, the widest first, until every missing slot
    // is covered.
    std::vector<std::pair<uint32_t, uint16_t>> conditions = CAssembler::EntryConditions();
    // Conditions that cover more slots come first, which keeps the number of statements small.
    // Equal ones go by key, so the proposed text is the same each time.
    std::sort(conditions.begin(), conditions.end(), [](const auto& a, const auto& b) {
      const int wa = std::popcount(a.second);
      const int wb = std::popcount(b.second);
      return wa != wb ? wa > wb : a.first < b.first;
    });
    // The complement is computed as int, and the cast cuts it back to 16 bits: 0x00FF declared
    // leaves 0xFF00 missing.
    uint16_t missing = static_cast<uint16_t>(~f.declared);
    std::string statements;
    const uint32_t bank = key / 16;
    const uint32_t function = key % 16;
    const std::string start = f.firstEntry->startLabel.empty() ? "*" : f.firstEntry->startLabel;
    for (const auto& [condition, mask] : conditions) {
      // A condition must lie wholly within the missing slots, so that no declared slot is declared
      // again. With 0xFF00 missing, the mask 0x0F00 is taken and 0x0FF0 is not. Slots covered here
      // are removed, so later conditions cannot overlap them.
      if ((mask & missing) != mask || mask == 0) continue;
      missing = static_cast<uint16_t>(missing & ~mask);
      statements += "%ENTRY COND " + ConditionText(condition) + "; FUNCTION = " +
                    std::to_string(function) + "; BANK = " + std::to_string(bank) +
                    "; START_ADDRESS " + start + ".\n";
      if (missing == 0) break;
    }
    // Nothing is offered when the conditions leave a slot uncovered: the fix completes the
    // function or is not made.
    if (missing != 0 || statements.empty()) continue;
    const CDocumentText* text = run->Text(f.file);
    if (text == nullptr) continue;
    const size_t offset = AfterLine(*text, f.lastLine);
    if (!Mends(*run, f.file, offset, statements, kWarnUndefinedEntries)) continue;
    action("Declare the missing entry slots of function " + std::to_string(function),
           TextEditAt(uriOf(f.file), *text, offset, statements));
  }
  return actions;
}
