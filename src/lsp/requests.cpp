// The requests that read a run: definition, references, hover, document symbols and
// completion.

#include <algorithm>
#include <limits>
#include <set>

#include "lsp/jsonrpc.h"
#include "lsp/programrun.h"
#include "lsp/server.h"
#include "platform/paths.h"

using nlohmann::json;

namespace {

// Kinds of the protocol's enumerations.
constexpr int kSymbolFunction = 12;
constexpr int kSymbolConstant = 14;
constexpr int kSymbolEvent = 24;
constexpr int kCompletionFunction = 3;
constexpr int kCompletionKeyword = 14;
constexpr int kCompletionReference = 18;

// The directives, which are no reserved words.
constexpr const char* kDirectives[] = {"%TYPE", "%ORG", "%PAGE", "%ENTRY", "%INCLUDE",
                                       "%MACRO"};

CTextPosition PositionOf(const json& params) {
  const json& position = params.at("position");
  // Beyond any document, and small enough for the 32-bit line numbers of the assembler.
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max() - 1;
  return {std::clamp(IntegerOf(position.at("line")), int64_t{-1}, kLimit),
          std::clamp(IntegerOf(position.at("character")), int64_t{0}, kLimit)};
}

// The bank of the label the assembly met at the word: the bank a reference looks in, or
// the one a definition defines in; -1 when the word is no label the assembly read there.
int32_t BankAt(const CProgramRun& run, int32_t fileIndex, int32_t line, const CWordAt& word) {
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

json CLspServer::Definition(const json& params) {
  const CTextPosition position = PositionOf(params);
  std::string path;
  const Document* document = DocumentOf(params, path);
  if (document == nullptr) return nullptr;
  int32_t fileIndex = -1;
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
    if (word.byte < begin || word.byte > end) continue;
    const std::string target = place.target >= 0
                                   ? run->files[static_cast<size_t>(place.target)].fullPath
                                   : FullPath(place.name, run->workingDirectory);
    return json{{"uri", PathToUri(target)}, {"range", ProtocolRange(0, 0, 0)}};
  }
  if (word.name.empty()) return nullptr;
  for (const CSourcePlace& place : run->places) {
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
  if (locations.size() == 1) return locations[0];
  return locations;
}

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
  bool withDeclaration = true;
  if (params.contains("context")) {
    withDeclaration = params["context"].value("includeDeclaration", true);
  }
  json locations = json::array();
  for (const CSourcePlace& place : run->places) {
    const bool reference = place.kind == CSourcePlace::Kind::kLabelReference;
    const bool definition = place.kind == CSourcePlace::Kind::kLabelDefinition;
    if ((!reference && !(definition && withDeclaration)) || place.name != word.name) continue;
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
    const CDocumentText* served = run->Text(fileIndex);
    text = DescribeLine(*run, fileIndex, line, served != nullptr ? *served : document->text);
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
    if (place.fileIndex != fileIndex || place.line < 1) continue;
    int kind = 0;
    std::string name = place.name;
    std::string detail;
    switch (place.kind) {
      case CSourcePlace::Kind::kLabelDefinition:
        kind = kSymbolFunction;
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
        continue;
    }
    const auto line = static_cast<size_t>(place.line - 1);
    const std::string_view raw = text.Line(line);
    const size_t byte = ExpandedColumnToByte(raw, place.column);
    const auto [begin, end] = TokenAt(raw, byte);
    const json selection = ProtocolRange(static_cast<int64_t>(line), ByteToUtf16(raw, begin),
                                 ByteToUtf16(raw, end));
    json range = selection;
    if (kind != kSymbolFunction) {
      // A directive's symbol spans its statement, through the full stop.
      const size_t from = text.OffsetOf({static_cast<int64_t>(line), 0}) + begin;
      const size_t stop = StatementEnd(text.Text(), from);
      const CTextPosition last = text.PositionOf(stop);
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

json CLspServer::Completion(const json& params) {
  const CTextPosition position = PositionOf(params);
  std::string path;
  const Document* document = DocumentOf(params, path);
  json items = json::array();
  if (document == nullptr) return items;
  const ECompletionContext context = CompletionContextAt(document->text, position);
  int32_t fileIndex = -1;
  const CProgramRun* run = RunFor(path, fileIndex);
  if (context == ECompletionContext::kMacro) {
    if (run != nullptr) {
      for (const CMacroSymbol& macro : run->macros) {
        items.push_back({{"label", macro.name}, {"kind", kCompletionFunction},
                         {"detail", macro.body}});
      }
    }
  } else if (context == ECompletionContext::kLabel) {
    if (run != nullptr) {
      std::set<std::string> names;
      for (const CSourcePlace& place : run->places) {
        if (place.kind == CSourcePlace::Kind::kLabelDefinition) names.insert(place.name);
      }
      for (const std::string& name : names) {
        items.push_back({{"label", name}, {"kind", kCompletionReference}});
      }
    }
  } else {
    if (context != ECompletionContext::kDirective) {
      for (const std::string_view word : CAssembler::ReservedWords()) {
        items.push_back({{"label", std::string(word)}, {"kind", kCompletionKeyword}});
      }
    }
    for (const char* directive : kDirectives) {
      // After the '%' the client replaces only the word, so the item is the word alone.
      const std::string label = context == ECompletionContext::kDirective ? directive + 1
                                                                           : directive;
      items.push_back({{"label", label}, {"kind", kCompletionKeyword}});
    }
  }
  return items;
}
