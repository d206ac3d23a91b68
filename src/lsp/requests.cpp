// The requests that read a run: definition, references, hover, document symbols and
// completion.

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>

#include "lsp/completion.h"
#include "lsp/jsonrpc.h"
#include "lsp/worddocs.h"
#include "lsp/programrun.h"
#include "lsp/server.h"
#include "platform/paths.h"

using nlohmann::json;

namespace {

// Kinds of the protocol's enumerations.
constexpr int kSymbolFunction = 12;
constexpr int kSymbolConstant = 14;
constexpr int kSymbolEvent = 24;
// Completion items are numbered apart from symbols, so the same 14 is a constant above and a
// keyword below; the two sets must not be mixed.
constexpr int kCompletionFunction = 3;
constexpr int kCompletionKeyword = 14;
constexpr int kCompletionReference = 18;

// The directives, which are no reserved words.
constexpr const char* kDirectives[] = {"%TYPE", "%ORG", "%PAGE", "%ENTRY", "%INCLUDE",
                                       "%MACRO"};

// A missing member or a value that is no integer throws a JSON exception, which Handle answers as
// invalid parameters.
CTextPosition PositionOf(const json& params) {
  const json& position = params.at("position");
  // Beyond any document, and small enough for the 32-bit line numbers of the assembler.
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max() - 1;
  // Clamping instead of refusing: line -5 becomes -1 and character -5 becomes 0. The upper limit
  // is one below the 32-bit maximum because callers add 1 to get the assembler's line number,
  // which must still fit.
  return {std::clamp(IntegerOf(position.at("line")), int64_t{-1}, kLimit),
          std::clamp(IntegerOf(position.at("character")), int64_t{0}, kLimit)};
}

// The bank of the label the assembly met at the word: the bank a reference looks in, or
// the one a definition defines in; -1 when the word is no label the assembly read there.
int32_t BankAt(const CProgramRun& run, int32_t fileIndex, int32_t line, const CWordAt& word) {
  // The line is counted from 1 here, as places count it. Name and column must both match, so a
  // word edited since the run gives -1. If several places match, the last one decides.
  int32_t bank = -1;
  for (const CSourcePlace& place : run.places) {
    if ((place.kind == CSourcePlace::Kind::kLabelReference ||
         place.kind == CSourcePlace::Kind::kLabelDefinition) &&
        place.fileIndex == fileIndex && place.line == line && place.column == word.column &&
        place.name == word.name) {
      bank = place.bank;
    }
  }
  return bank;
}

}  // namespace

// Tries the meanings of the word in turn: an include name, a macro call, a label, and last a
// macro's name in its own definition. The first that yields something is the answer, and null
// means nothing was found.
json CLspServer::Definition(const json& params) {
  const CTextPosition position = PositionOf(params);
  std::string path;
  const Document* document = DocumentOf(params, path);
  if (document == nullptr) return nullptr;
  int32_t fileIndex = -1;
  // RunFor may assemble, and an assembly replaces earlier runs, so the pointer is good only until
  // the next call that can assemble.
  const CProgramRun* run = RunFor(path, fileIndex);
  if (run == nullptr) return nullptr;
  const CWordAt word = WordAtPosition(document->text, position);
  json locations = json::array();
  const auto line = static_cast<int32_t>(position.line + 1);

  // An include name leads to the file.
  for (const CSourcePlace& place : run->places) {
    if (place.kind != CSourcePlace::Kind::kInclude || place.fileIndex != fileIndex ||
        place.line != line) {
      continue;
    }
    const std::string_view raw = document->text.Line(static_cast<size_t>(position.line));
    const auto [begin, end] = TokenAt(raw, ExpandedColumnToByte(raw, place.column));
    // The end is included, so a cursor right behind the name still counts: for a token from byte 9
    // to 14, byte 14 is a hit and 15 is not.
    if (word.byte < begin || word.byte > end) continue;
    // A negative target has no entry among the files of the run; the path is then built from the
    // written name and the run's working directory.
    const std::string target = place.target >= 0
                                   ? run->files[static_cast<size_t>(place.target)].fullPath
                                   : FullPath(place.name, run->workingDirectory);
    return json{{"uri", PathToUri(target)}, {"range", ProtocolRange(0, 0, 0)}};
  }
  if (word.name.empty()) return nullptr;
  for (const CSourcePlace& place : run->places) {
    // Only a word used as a call is looked up here, and the first definition of that name wins.
    // Other words go on to the label search, so a label and a macro may share a name.
    if (word.macroCall && place.kind == CSourcePlace::Kind::kMacroDefinition &&
        place.name == word.name) {
      return LocationOf(*run, place.fileIndex, place.line, place.column);
    }
  }
  // A label: the definition in the bank the reference here looks in, else every one.
  const int32_t bank = BankAt(*run, fileIndex, line, word);
  for (const CSourcePlace& place : run->places) {
    if (place.kind == CSourcePlace::Kind::kLabelDefinition && place.name == word.name &&
        (bank < 0 || place.bank == bank)) {
      locations.push_back(LocationOf(*run, place.fileIndex, place.line, place.column));
    }
  }
  // An empty result with a known bank means that bank does not define the label, so the search is
  // repeated without the bank. With an unknown bank the first pass has already looked everywhere.
  if (locations.empty() && bank >= 0) {
    // Started in another bank than its entry looks in first: any bank's.
    for (const CSourcePlace& place : run->places) {
      if (place.kind == CSourcePlace::Kind::kLabelDefinition && place.name == word.name) {
        locations.push_back(LocationOf(*run, place.fileIndex, place.line, place.column));
      }
    }
  }
  if (locations.empty()) {
    // A macro's own name in its definition.
    for (const CSourcePlace& place : run->places) {
      if (place.kind == CSourcePlace::Kind::kMacroDefinition && place.name == word.name) {
        locations.push_back(LocationOf(*run, place.fileIndex, place.line, place.column));
      }
    }
  }
  if (locations.empty()) return nullptr;
  // The protocol allows one location or an array of them; a label defined in two banks with no
  // bank known at the word gives an array of two.
  if (locations.size() == 1) return locations[0];
  return locations;
}

// Collects the label places with the name of the word, in the order the run lists them. A document
// that is not open gives null, while a missing run or a word that is no label name gives an empty
// array.
json CLspServer::References(const json& params) {
  const CTextPosition position = PositionOf(params);
  std::string path;
  const Document* document = DocumentOf(params, path);
  if (document == nullptr) return nullptr;
  int32_t fileIndex = -1;
  const CProgramRun* run = RunFor(path, fileIndex);
  if (run == nullptr) return json::array();
  const CWordAt word = WordAtPosition(document->text, position);
  if (word.name.empty() || word.macroCall) return json::array();
  const auto line = static_cast<int32_t>(position.line + 1);
  const int32_t bank = BankAt(*run, fileIndex, line, word);
  // A request without a context, or with one that leaves the member out, gets the definitions too.
  bool withDeclaration = true;
  if (params.contains("context")) {
    withDeclaration = params["context"].value("includeDeclaration", true);
  }
  json locations = json::array();
  for (const CSourcePlace& place : run->places) {
    const bool reference = place.kind == CSourcePlace::Kind::kLabelReference;
    const bool definition = place.kind == CSourcePlace::Kind::kLabelDefinition;
    if ((!reference && !(definition && withDeclaration)) || place.name != word.name) continue;
    // With a known bank, labels of the same name in other banks are left out; with -1 they are all
    // listed.
    if (bank >= 0 && place.bank != bank) continue;
    locations.push_back(LocationOf(*run, place.fileIndex, place.line, place.column));
  }
  return locations;
}

json CLspServer::Hover(const json& params) {
  const CTextPosition position = PositionOf(params);
  std::string path;
  const Document* document = DocumentOf(params, path);
  if (document == nullptr) return nullptr;
  int32_t fileIndex = -1;
  const CProgramRun* run = RunFor(path, fileIndex);
  if (run == nullptr) return nullptr;
  const CWordAt word = WordAtPosition(document->text, position);
  const auto line = static_cast<int32_t>(position.line + 1);
  std::string text;

  if (!word.name.empty() && word.macroCall) {
    for (const CMacroSymbol& macro : run->macros) {
      if (macro.name == word.name) {
        text = "macro **" + macro.name + "**\n\n```kavrell\n" + macro.body + "\n```";
      }
    }
  } else if (!word.name.empty()) {
    const int32_t bank = BankAt(*run, fileIndex, line, word);
    const auto reserved = CAssembler::ReservedWords();
    if (bank >= 0 || std::find(reserved.begin(), reserved.end(), word.name) == reserved.end()) {
      for (const CLabelSymbol& label : run->labels) {
        if (UpperCase(label.name) != word.name || (bank >= 0 && label.bank != bank)) continue;
        if (!text.empty()) text += "\n\n";
        text += "label **" + label.name + "**: bank " + std::to_string(label.bank) +
                ", address " + HexText(static_cast<uint32_t>(label.address), 3) + " (ROM " +
                HexText(static_cast<uint32_t>(label.bank * 512 + label.address), 3) + ")";
      }
    }
  }
  if (text.empty()) {
    // A reserved word or a directive: what it means, then what the line holds.
    const std::string_view raw = document->text.Line(static_cast<size_t>(position.line));
    const auto [begin, end] = WordAround(raw, word.byte);
    std::string spelling = UpperCase(raw.substr(begin, end - begin));
    if (begin > 0 && raw[begin - 1] == '%') spelling = "%" + spelling;
    if (begin > 0 && raw[begin - 1] == '/' && spelling == "TSR" && begin >= 2 &&
        (raw[begin - 2] == 'M' || raw[begin - 2] == 'm')) {
      spelling = "M/TSR";
    }
    const std::string_view meaning = spelling.empty() ? std::string_view() : WordDescription(spelling);
    if (!meaning.empty()) text = "**" + spelling + "**: " + std::string(meaning);
    const CDocumentText* served = run->Text(fileIndex);
    const std::string described =
        DescribeLine(*run, fileIndex, line, served != nullptr ? *served : document->text);
    if (!described.empty()) text += (text.empty() ? "" : "\n\n---\n\n") + described;
  }
  if (text.empty()) return nullptr;
  return {{"contents", {{"kind", "markdown"}, {"value", text}}}};
}

json CLspServer::DocumentSymbols(const json& params) {
  std::string path;
  const Document* document = DocumentOf(params, path);
  if (document == nullptr) return json::array();
  int32_t fileIndex = -1;
  const CProgramRun* run = RunFor(path, fileIndex);
  json symbols = json::array();
  if (run == nullptr) return symbols;
  const CDocumentText& text = document->text;
  for (const CSourcePlace& place : run->places) {
    // Places of included files are left out, since the answer is about this document alone, and a
    // line below 1 could not be turned into an index.
    if (place.fileIndex != fileIndex || place.line < 1) continue;
    int kind = 0;
    std::string name = place.name;
    std::string detail;
    switch (place.kind) {
      case CSourcePlace::Kind::kLabelDefinition:
        kind = kSymbolFunction;
        // The place gives name and bank, the label table the address. Without a matching label the
        // symbol is still listed, with an empty detail.
        for (const CLabelSymbol& label : run->labels) {
          if (UpperCase(label.name) == place.name && label.bank == place.bank) {
            detail = "bank " + std::to_string(label.bank) + ", " +
                     HexText(static_cast<uint32_t>(label.address), 3);
          }
        }
        break;
      case CSourcePlace::Kind::kMacroDefinition:
        kind = kSymbolConstant;
        detail = "macro";
        break;
      case CSourcePlace::Kind::kEntry:
        kind = kSymbolEvent;
        detail = "%ENTRY";
        if (name.empty()) name = "%ENTRY (line " + std::to_string(place.line) + ")";
        break;
      default:
        // Inside the switch, continue goes on with the next place of the loop: references and
        // includes make no symbol.
        continue;
    }
    const auto line = static_cast<size_t>(place.line - 1);
    const std::string_view raw = text.Line(line);
    const size_t byte = ExpandedColumnToByte(raw, place.column);
    const auto [begin, end] = TokenAt(raw, byte);
    // The columns of a place count tabs as expanded, the protocol counts UTF-16 units, so the way
    // leads from column to byte, from byte to token, and from there to units.
    const json selection = ProtocolRange(static_cast<int64_t>(line), ByteToUtf16(raw, begin),
                                 ByteToUtf16(raw, end));
    json range = selection;
    if (kind != kSymbolFunction) {
      // A directive's symbol spans its statement, through the full stop.
      const size_t from = text.OffsetOf({static_cast<int64_t>(line), 0}) + begin;
      const size_t stop = StatementEnd(text.Text(), from);
      const CTextPosition last = text.PositionOf(stop);
      // The start is shared with the selection and only the end moves, because the protocol
      // requires the range to enclose the selection range.
      range = {{"start", selection["start"]}, {"end", ProtocolPosition(last.line, last.character)}};
    }
    symbols.push_back({{"name", name},
                       {"detail", detail},
                       {"kind", kind},
                       {"range", range},
                       {"selectionRange", selection}});
  }
  return symbols;
}

namespace {

// The bank whose code holds a line of a file: that of the word placed from it, else of the
// last word placed before it, else of the first after it; -1 when the file placed none.
int32_t BankOfLine(const CProgramRun& run, int32_t fileIndex, int32_t line) {
  int32_t before = -1;
  int32_t after = -1;
  for (const CPlacedWord& word : run.words) {
    if (word.fileIndex != fileIndex) continue;
    const int32_t first = word.firstLine > 0 ? word.firstLine : word.lastLine;
    if (line >= first && line <= word.lastLine) return word.bank;
    if (word.lastLine < line) before = word.bank;
    if (word.lastLine > line && after < 0) after = word.bank;
  }
  return before >= 0 ? before : after;
}

// The bank named in "START_ADDRESS b, " just before the cursor; -1 when none is.
int32_t NamedBank(std::string_view before) {
  size_t end = before.size();
  while (end > 0 && (before[end - 1] == ' ' || before[end - 1] == '\t')) --end;
  if (end == 0 || before[end - 1] != ',') return -1;
  --end;
  while (end > 0 && (before[end - 1] == ' ' || before[end - 1] == '\t')) --end;
  size_t begin = end;
  while (begin > 0 && (IsWordByte(before[begin - 1]) || before[begin - 1] == '$')) --begin;
  const std::string_view number = before.substr(begin, end - begin);
  if (number.empty() || number.size() > 8) return -1;
  const bool hex = number[0] == '$';
  int32_t value = 0;
  for (const char c : number.substr(hex ? 1 : 0)) {
    const int digit = std::isdigit(static_cast<unsigned char>(c)) != 0 ? c - '0'
                      : hex && std::isxdigit(static_cast<unsigned char>(c)) != 0
                          ? std::toupper(static_cast<unsigned char>(c)) - 'A' + 10
                          : -1;
    if (digit < 0) return -1;
    value = value * (hex ? 16 : 10) + digit;
  }
  return value;
}

// The %TYPE statement of the run's main file, as written; empty when it has none.
std::string TypeStatement(const CProgramRun& run) {
  const CDocumentText* text = run.Text(0);
  if (text == nullptr) return {};
  for (const CSourcePlace& place : run.places) {
    if (place.kind != CSourcePlace::Kind::kType || place.fileIndex != 0) continue;
    const size_t from = text->OffsetOf({place.line - 1, 0});
    return text->Text().substr(from, StatementEnd(text->Text(), from) - from);
  }
  return {};
}

}  // namespace

json CLspServer::Completion(const json& params) {
  const CTextPosition position = PositionOf(params);
  std::string path;
  const Document* document = DocumentOf(params, path);
  json items = json::array();
  if (document == nullptr || position.line < 0) return items;
  const ECompletionContext context = CompletionContextAt(document->text, position);
  int32_t fileIndex = -1;
  const CProgramRun* run = RunFor(path, fileIndex);
  const std::string_view line = document->text.Line(static_cast<size_t>(position.line));
  size_t wordStart = Utf16ToByte(line, position.character);
  const std::string_view before = line.substr(0, wordStart);
  while (wordStart > 0 && IsWordByte(line[wordStart - 1])) --wordStart;
  if (context == ECompletionContext::kMacro) {
    if (run != nullptr) {
      for (const CMacroSymbol& macro : run->macros) {
        items.push_back({{"label", macro.name}, {"kind", kCompletionFunction},
                         {"detail", macro.body}});
      }
    }
    return items;
  }
  if (context == ECompletionContext::kDirective) {
    for (const char* directive : kDirectives) {
      // After the '%' the client replaces only the word, so the item is the word alone.
      items.push_back({{"label", directive + 1}, {"kind", kCompletionKeyword},
                       {"detail", WordDescription(directive)}});
    }
    return items;
  }
  if (context == ECompletionContext::kLabel) {
    if (run == nullptr) return items;
    // A statement still being written runs on to the next full stop, so the assembler reads
    // what follows it as part of it: a %ORG there is lost, and the code after it lands in
    // the bank before. The banks and labels then come from the program with the statement
    // ended after the word at the cursor, as the user is about to end it.
    std::unique_ptr<CProgramRun> ended;
    if (const CDocumentText* read = run->Text(fileIndex)) {
      const std::string_view cursorLine = read->Line(static_cast<size_t>(position.line));
      size_t wordEnd = Utf16ToByte(cursorLine, position.character);
      while (wordEnd < cursorLine.size() && IsWordByte(cursorLine[wordEnd])) ++wordEnd;
      const size_t cursor = read->OffsetOf({position.line, 0}) + wordEnd;
      if (read->PositionOf(StatementEnd(read->Text(), cursor)).line > position.line) {
        ended = AssembleEdited(*run, fileIndex, cursor, ".");
        if (ended != nullptr) run = ended.get();
      }
    }
    // A branch goes to a label of its own bank; START_ADDRESS b, names the bank.
    std::string upperBefore = UpperCase(before);
    const bool start = upperBefore.find("START_ADDRESS") != std::string::npos &&
                       upperBefore.rfind("GOTO") == std::string::npos &&
                       upperBefore.rfind("CALL") == std::string::npos;
    const int32_t bank = start ? NamedBank(before.substr(0, wordStart))
                               : BankOfLine(*run, fileIndex, static_cast<int32_t>(position.line + 1));
    std::set<std::string> names;
    for (const CLabelSymbol& label : run->labels) {
      if (bank < 0 || label.bank == bank) names.insert(label.name);
    }
    for (const std::string& name : names) {
      items.push_back({{"label", name}, {"kind", kCompletionReference},
                       {"detail", "label of bank " + std::to_string(bank >= 0 ? bank : 0)}});
    }
    if (bank < 0) {
      for (json& item : items) item.erase("detail");
    }
    return items;
  }
  // What the parser accepts after the statement so far.
  const size_t offset = document->text.OffsetOf({position.line, 0}) + wordStart;
  bool inComment = false;
  const std::string_view prefix = StatementPrefix(document->text.Text(), offset, inComment);
  if (inComment) return items;
  std::string type = run != nullptr ? TypeStatement(*run) : std::string();
  if (type.empty()) type = "%TYPE VEP2, 1024.";
  if (StartsWithType(prefix)) type.clear();
  for (const std::string& word : AcceptedWords(type, prefix)) {
    items.push_back({{"label", word}, {"kind", kCompletionKeyword},
                     {"detail", WordDescription(word)}});
  }
  // A statement's start also takes the directives.
  size_t blank = 0;
  while (blank < prefix.size() && std::isspace(static_cast<unsigned char>(prefix[blank])) != 0) ++blank;
  if (blank == prefix.size()) {
    for (const char* directive : kDirectives) {
      items.push_back({{"label", directive}, {"kind", kCompletionKeyword},
                       {"detail", WordDescription(directive)}});
    }
  }
  return items;
}
