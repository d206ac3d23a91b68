// The server spoken to over pipes, as an editor speaks to it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lsp/documenttext.h"
#include "lsp/lspclient.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A workspace folder of its own and a server rooted at it.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kavrell_lsp_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    client_ = std::make_unique<CLspClient>(KAVRELL_LSP_BIN);
  }
  void TearDown() override {
    client_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  void Initialize() {
    const json reply =
        client_->Request("initialize", {{"processId", nullptr},
                                        {"rootUri", FileUri(dir_.string())},
                                        {"capabilities", json::object()}});
    ASSERT_TRUE(reply.contains("result")) << reply.dump();
    client_->Notify("initialized", json::object());
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Uri(const std::string& name) const { return FileUri((dir_ / name).string()); }
  void Open(const std::string& name, const std::string& text, int version = 1) {
    client_->Notify("textDocument/didOpen",
                    {{"textDocument",
                      {{"uri", Uri(name)}, {"languageId", "kavrell"}, {"version", version},
                       {"text", text}}}});
  }
  json At(const std::string& name, int line, int character) const {
    return {{"textDocument", {{"uri", Uri(name)}}},
            {"position", {{"line", line}, {"character", character}}}};
  }
  // The diagnostics published last for the document, once the edits sent so far are
  // answered for.
  json Published(const std::string& name) {
    client_->Request("textDocument/documentSymbol", {{"textDocument", {{"uri", Uri(name)}}}});
    const auto published = client_->TakeDiagnostics();
    EXPECT_EQ(published.count(Uri(name)), 1u) << name;
    return published.count(Uri(name)) != 0 ? published.at(Uri(name)) : json();
  }
  // The result of a request on a document position.
  json Ask(const std::string& method, const std::string& name, int line, int character) {
    const json reply = client_->Request(method, At(name, line, character));
    EXPECT_TRUE(reply.contains("result")) << reply.dump();
    return reply.value("result", json());
  }
  // The files in the workspace folder, to prove that the server wrote none.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  std::unique_ptr<CLspClient> client_;
};

struct CExpected {
  uint32_t code;
  int severity;
  int line;
  int begin;
  int end;
};

void ExpectDiagnostics(const json& diagnostics, const std::vector<CExpected>& expected) {
  ASSERT_EQ(diagnostics.size(), expected.size()) << diagnostics.dump(1);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(diagnostics[i].dump());
    EXPECT_EQ(diagnostics[i]["code"], expected[i].code);
    EXPECT_EQ(diagnostics[i]["severity"], expected[i].severity);
    EXPECT_EQ(diagnostics[i]["source"], "kavrell");
    EXPECT_EQ(diagnostics[i]["range"]["start"]["line"], expected[i].line);
    EXPECT_EQ(diagnostics[i]["range"]["start"]["character"], expected[i].begin);
    EXPECT_EQ(diagnostics[i]["range"]["end"]["line"], expected[i].line);
    EXPECT_EQ(diagnostics[i]["range"]["end"]["character"], expected[i].end);
  }
}

// A main program, its include with an error of its own, tabs and a character outside the
// 7-bit range before the columns that count.
constexpr const char* kProgram =
    "%TYPE VEP2, 1024.\n"                        // 0
    "%INCLUDE 'lib.inc'.\n"                      // 1
    "%MACRO TWICE 'NOP. NOP.'.\n"                // 2
    "{ \xC3\xA9t\xC3\xA9 } START:\tAU A := NOTHING.\n"  // 3: "été" is 3 units, 5 bytes
    "\tGOTO LIB.\n"                              // 4
    "\t@TWICE\n"                                 // 5
    "%ORG 1, 0.\n"                               // 6
    "FAR:\tGOTO FAR.\n"                          // 7
    "\tGOTO NOWHERE.\n";                         // 8
constexpr const char* kLib =
    "LIB:\tNOP.\n"                               // 0
    "\tRAM P <- 7.\n";                           // 1

TEST_F(ServerTest, DiagnosticsOfAProgramAndItsIncludeFollowTheEdits) {
  Initialize();
  Write("lib.inc", kLib);
  Open("prog.asc", kProgram);
  // The include's error is published on the include; the table warning on %TYPE.
  const json lib = client_->AwaitDiagnostics(Uri("lib.inc"));
  ExpectDiagnostics(lib, {{27, 1, 1, 10, 11}});
  const json prog = Published("prog.asc");
  // 54 at NOTHING: after "{ été } START:" (16 bytes, 14 units), a tab and "AU A := ".
  ExpectDiagnostics(prog, {{54, 1, 3, 23, 30}, {47, 1, 8, 6, 13}, {504, 2, 0, 0, 5}});
  EXPECT_EQ(prog[0]["message"], "Illegal A bus source");

  // An edit that mends line 3: only the others stay.
  json change = json::parse(R"({"contentChanges": [{"text": "P", "range":
      {"start": {"line": 3, "character": 23}, "end": {"line": 3, "character": 30}}}]})");
  change["textDocument"] = {{"uri", Uri("prog.asc")}, {"version", 2}};
  client_->Notify("textDocument/didChange", change);
  ExpectDiagnostics(Published("prog.asc"), {{47, 1, 8, 6, 13}, {504, 2, 0, 0, 5}});
  // The include is edited in the editor: its buffer counts, not the disk.
  Open("lib.inc", "LIB:\tNOP.\n\tNOP.\n");
  ExpectDiagnostics(Published("lib.inc"), {});
  EXPECT_EQ(Listing(), (std::vector<std::string>{"lib.inc"}));
}

TEST_F(ServerTest, AnIncludeAloneIsDiagnosedThroughTheProgramsOfTheFolder) {
  Initialize();
  Write("prog.asc", kProgram);
  Write("lib.inc", kLib);
  Write("other.asc", "%TYPE VEP1, 256.\nNOP.\n");  // a program that does not include it
  Open("lib.inc", kLib);
  ExpectDiagnostics(client_->AwaitDiagnostics(Uri("lib.inc")), {{27, 1, 1, 10, 11}});
  // Definitions reach into the program that includes it.
  const json far = Ask("textDocument/references", "lib.inc", 0, 1);
  ASSERT_EQ(far.size(), 2u) << far.dump();
  EXPECT_EQ(far[1]["uri"], Uri("prog.asc"));
  EXPECT_EQ(far[1]["range"]["start"]["line"], 4);
}

// An include in a folder below its program's, opened alone, with the workspace above both.
TEST_F(ServerTest, AnIncludeBelowItsProgramIsDiagnosedThroughIt) {
  Initialize();
  fs::create_directories(dir_ / "app" / "lib");
  Write("app/prog.asc", "%TYPE VEP2, 1024.\n%INCLUDE 'lib/lib.inc'.\n\tGOTO LIB.\n");
  Write("app/lib/lib.inc", kLib);
  Open("app/lib/lib.inc", kLib);
  ExpectDiagnostics(client_->AwaitDiagnostics(Uri("app/lib/lib.inc")), {{27, 1, 1, 10, 11}});
}

TEST_F(ServerTest, DefinitionReferencesHoverSymbolsAndCompletion) {
  Initialize();
  Write("lib.inc", kLib);
  Open("prog.asc", kProgram);
  client_->AwaitDiagnostics(Uri("prog.asc"));

  // A label of the include, from its use.
  json definition = Ask("textDocument/definition", "prog.asc", 4, 7);
  EXPECT_EQ(definition["uri"], Uri("lib.inc"));
  EXPECT_EQ(definition["range"], json::parse(R"({"start":{"line":0,"character":0},"end":{"line":0,"character":3}})"));
  // A label of bank 1 from its use in bank 1.
  definition = Ask("textDocument/definition", "prog.asc", 7, 11);
  EXPECT_EQ(definition["range"]["start"]["line"], 7);
  EXPECT_EQ(definition["range"]["start"]["character"], 0);
  // A macro from its call; the include from its name.
  definition = Ask("textDocument/definition", "prog.asc", 5, 3);
  EXPECT_EQ(definition["range"]["start"]["line"], 2);
  EXPECT_EQ(definition["range"]["start"]["character"], 7);
  definition = Ask("textDocument/definition", "prog.asc", 1, 12);
  EXPECT_EQ(definition["uri"], Uri("lib.inc"));
  // An undefined label has no definition.
  EXPECT_TRUE(Ask("textDocument/definition", "prog.asc", 8, 8).is_null());

  // References of LIB from its definition: the definition and the use.
  const json references = Ask("textDocument/references", "prog.asc", 4, 7);
  ASSERT_EQ(references.size(), 2u) << references.dump();

  // Hover: a label, a line's word, a macro's body.
  json hover = Ask("textDocument/hover", "prog.asc", 7, 11);
  EXPECT_NE(hover["contents"]["value"].get<std::string>().find("bank 1, address $000"),
            std::string::npos) << hover.dump();
  hover = Ask("textDocument/hover", "prog.asc", 4, 1);
  const std::string word = hover["contents"]["value"];
  // The include's two words come first.
  EXPECT_NE(word.find("bank 0, address $003"), std::string::npos) << word;
  EXPECT_NE(word.find("format 4"), std::string::npos) << word;
  // The word read back, its target named by the label, and its fields.
  EXPECT_NE(word.find("GOTO LIB"), std::string::npos) << word;
  EXPECT_NE(word.find("\n- "), std::string::npos) << word;
  hover = Ask("textDocument/hover", "prog.asc", 5, 3);
  EXPECT_NE(hover["contents"]["value"].get<std::string>().find("NOP. NOP."), std::string::npos);

  // Symbols: the macro and the labels of this file, with their ranges.
  const json symbols = client_->Request("textDocument/documentSymbol",
                                        {{"textDocument", {{"uri", Uri("prog.asc")}}}})["result"];
  std::vector<std::string> names;
  for (const json& symbol : symbols) names.push_back(symbol["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"TWICE", "START", "FAR"}));
  EXPECT_EQ(symbols[0]["range"]["end"]["character"], 25);  // through the full stop

  // Completion: macros after '@', labels after GOTO, the words at a statement's start.
  auto labels = [](const json& items) {
    std::vector<std::string> out;
    for (const json& item : items) out.push_back(item["label"]);
    return out;
  };
  EXPECT_EQ(labels(Ask("textDocument/completion", "prog.asc", 5, 2)),
            (std::vector<std::string>{"TWICE"}));
  // A branch in bank 1 is offered the labels of bank 1 only; one in bank 0 those of bank 0.
  EXPECT_EQ(labels(Ask("textDocument/completion", "prog.asc", 8, 6)),
            (std::vector<std::string>{"FAR"}));
  EXPECT_EQ(labels(Ask("textDocument/completion", "prog.asc", 4, 6)),
            (std::vector<std::string>{"LIB", "START"}));
  const auto words = labels(Ask("textDocument/completion", "prog.asc", 4, 0));
  EXPECT_NE(std::find(words.begin(), words.end(), "GOTO"), words.end());
  EXPECT_NE(std::find(words.begin(), words.end(), "%ENTRY"), words.end());
}

// Completion offers what the grammar takes at the cursor, asked of the parser itself.
TEST_F(ServerTest, CompletionFollowsTheGrammarAtTheCursor) {
  Initialize();
  const std::string program =
      "%TYPE VEP2, 1024.\n"                                   // 0
      "{ \xC3\xA9t\xC3\xA9 } ZERO:\tNOP.\n"                   // 1: "été" is 3 units, 5 bytes
      "\tCHAN .\n"                                            // 2
      "\tCHAN PIN := .\n"                                     // 3
      "\tCHAN TBS := .\n"                                     // 4
      "\tIF .\n"                                              // 5
      "\tAU .\n"                                              // 6
      "\tAU P := P; CHAN PAC := LOW; .\n"                     // 7
      "\tRAM .\n"                                             // 8
      "%ORG 1, 0.\n"                                          // 9
      "ONE:\tGOTO ONE.\n"                                     // 10
      "%ENTRY COND HSR1 = 0, HSR0 = 1; FUNCTION = 1; BANK = 1; NAME = E;\n"  // 11
      "\tSTART_ADDRESS 0, .\n"                                // 12
      "\tNOP.\n"                                              // 13
      "%ENTRY .\n"                                            // 14
      "%ENTRY COND .\n"                                       // 15
      "%ENTRY COND HSR1 = 0, HSR0 = 1; .\n";                  // 16
  Open("prog.asc", program);
  client_->AwaitDiagnostics(Uri("prog.asc"));
  auto words = [&](int line, int character) {
    std::vector<std::string> out;
    for (const json& item : Ask("textDocument/completion", "prog.asc", line, character)) {
      out.push_back(item["label"]);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  using Words = std::vector<std::string>;
  struct Case {
    const char* where;
    int line;
    int character;
    Words expected;
  };
  const std::vector<Case> cases = {
      {"the fields of CHAN", 2, 6,
       {"CIR", "CLEAR", "CONFIG", "DISABLE_MTSR", "ENABLE_MTSR", "MATCH_EQUAL", "MATCH_GTE",
        "NEG_LSL", "NEG_MRL", "NEG_TDL", "PAC", "PIN", "SET", "TBS", "WRITE_MER"}},
      {"the values of PIN", 3, 13, {"HIGH", "LOW", "PAC"}},
      {"the values of TBS", 4, 13,
       {"IN_M1_C1", "IN_M1_C2", "IN_M2_C1", "IN_M2_C2", "OUT_M1_C1", "OUT_M1_C2", "OUT_M2_C1",
        "OUT_M2_C2"}},
      {"the conditions of IF", 5, 4,
       {"C", "FALSE", "FLAG0", "FLAG1", "FLAG2", "HSQ0", "HSQ1", "LESS_THAN", "LOW_SAME", "LSL",
        "MRL", "N", "PIN", "PSL", "TDL", "TRUE", "V", "Z"}},
      {"the fields of AU", 6, 4,
       {"A", "CCL", "CHAN_DEC", "CHAN_REG", "DEC", "DIOB", "ERT", "LINK", "NIL", "P", "P_HIGH",
        "P_LOW", "READ_MER", "SHIFT", "SR", "TCR1", "TCR2"}},
      // After AU and CHAN: the groups not given yet, and AU and CHAN, which may come again
      // with other fields.
      {"the next subinstruction", 7, 29,
       {"AU", "CALL", "CHAN", "DEC_RETURN", "END", "GOTO", "IF", "RAM", "REPEAT", "RETURN"}},
      {"the registers of RAM", 8, 5, {"DIOB", "P"}},
      {"the labels of the bank START_ADDRESS names", 12, 18, {"ZERO"}},
      {"the fields of %ENTRY", 14, 7,
       {"BANK", "COND", "DISABLE_MATCH", "ENABLE_MATCH", "FUNCTION", "NAME", "RAM",
        "START_ADDRESS"}},
      {"the conditions of COND", 15, 12, {"FLAG0", "HSR0", "HSR1", "LSR", "M_TSR", "PIN"}},
      {"the fields not given yet", 16, 32,
       {"BANK", "DISABLE_MATCH", "ENABLE_MATCH", "FUNCTION", "NAME", "RAM", "START_ADDRESS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(words(c.line, c.character), c.expected);
  }
  // A statement's start: the subinstructions and the directives, no field or value.
  const Words start = words(13, 1);
  for (const char* word : {"AU", "CHAN", "RAM", "IF", "NOP", "GOTO", "%ENTRY", "%ORG"}) {
    EXPECT_NE(std::find(start.begin(), start.end(), word), start.end()) << word;
  }
  for (const char* word : {"HIGH", "TBS", "PRM0", "CCL"}) {
    EXPECT_EQ(std::find(start.begin(), start.end(), word), start.end()) << word;
  }
  // Each word's detail is its meaning.
  const json items = Ask("textDocument/completion", "prog.asc", 4, 13);
  ASSERT_FALSE(items.empty());
  EXPECT_NE(items[0]["detail"].get<std::string>().find("TBS value"), std::string::npos)
      << items[0].dump();
}

// A branch typed on a new line is offered the labels of the bank the line is in, though the
// statement is unfinished and runs on into what follows it: a comment and the next %ORG.
TEST_F(ServerTest, ABranchBeingTypedIsOfferedTheLabelsOfItsBank) {
  Initialize();
  const std::string program =
      "%TYPE VEP3, 2048.\n"                      // 0: four banks
      "%ORG 0, 0.\n"                             // 1
      "ZERO:\tCHAN NEG_MRL.\n"                   // 2
      "STOP:\tCHAN NEG_MRL; END.\n"              // 3
      "\n"                                       // 4
      "{ bank 1 }\n"                             // 5
      "%ORG 1, 0.\n"                             // 6
      "\n"                                       // 7
      "// Counts.\n"                             // 8
      "ONE:\tAU A := NOTHING.\n"                 // 9: an error
      "\tGOTO ONE.\n"                            // 10
      "\n"                                       // 11
      "%ORG 2, 0.\n"                             // 12
      "TWO:\tCHAN NEG_MRL; END.\n";              // 13
  using Labels = std::vector<std::string>;
  struct Case {
    const char* where;
    int after;  // the line the branch is typed below
    Labels expected;
  };
  const std::vector<Case> cases = {
      {"the last line of a bank, before a comment and the next %ORG", 3, {"STOP", "ZERO"}},
      {"the first line of a bank, just after its %ORG", 6, {"ONE"}},
      {"below an error, before the next %ORG", 10, {"ONE"}},
      {"the last line of the program", 13, {"TWO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Open("prog.asc", program);
    client_->AwaitDiagnostics(Uri("prog.asc"));
    // As an editor sends "o", a tab and "GOTO ": a new line inserted at the line's end.
    const CDocumentText text(program);
    const auto end = static_cast<int>(text.Line(static_cast<size_t>(c.after)).size());
    json change = {{"textDocument", {{"uri", Uri("prog.asc")}, {"version", 2}}},
                   {"contentChanges",
                    {{{"range", {{"start", {{"line", c.after}, {"character", end}}},
                                 {"end", {{"line", c.after}, {"character", end}}}}},
                      {"text", "\n\tGOTO "}}}}};
    client_->Notify("textDocument/didChange", change);
    Labels labels;
    for (const json& item : Ask("textDocument/completion", "prog.asc", c.after + 1, 6)) {
      labels.push_back(item["label"]);
    }
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, c.expected);
    client_->Notify("textDocument/didClose", {{"textDocument", {{"uri", Uri("prog.asc")}}}});
  }
}

// The requests that show a document's structure, exactly, on a program with tabs, a
// character of two bytes and three units before the columns that count, and an include.
constexpr const char* kStructured =
    "%TYPE VEP2, 1024.\n"                                    // 0
    "%INCLUDE 'lib.inc'.\n"                                  // 1
    "%MACRO TWICE\n"                                         // 2
    "  'NOP. NOP.'.\n"                                       // 3
    "(* a comment\n"                                         // 4
    "   over two lines *)\n"                                 // 5
    "{ \xC3\xA9t\xC3\xA9 } START:\tAU A := P.\t@TWICE\n"          // 6
    "\tGOTO LIB.\n"                                          // 7
    "%ENTRY COND HSR1 = 0, HSR0 = 1; FUNCTION = 1; BANK = 0; NAME = GO;\n"  // 8
    "\tSTART_ADDRESS START.\n"                                // 9
    "// one\n"                                               // 10
    "// two\n"                                               // 11
    "%ORG 1, 0.\n"                                           // 12
    "LIB:\tGOTO LIB.\n";                                     // 13
constexpr const char* kStructuredLib = "LIB:\tNOP.\n\tGOTO LIB.\n";

TEST_F(ServerTest, HintsFoldsTokensAndWorkspaceSymbolsExactly) {
  Initialize();
  Write("lib.inc", kStructuredLib);
  Open("prog.asc", kStructured);
  client_->AwaitDiagnostics(Uri("prog.asc"));
  const json document = {{"uri", Uri("prog.asc")}};
  auto result = [&](const std::string& method, json params) {
    const json reply = client_->Request(method, std::move(params));
    EXPECT_TRUE(reply.contains("result")) << reply.dump();
    return reply.value("result", json());
  };
  // After each line of words: bank:address and word; after an %ENTRY, its slots.
  const json hints = result("textDocument/inlayHint",
                            {{"textDocument", document},
                             {"range", json::parse(R"({"start":{"line":0,"character":0},
                                                      "end":{"line":99,"character":0}})")}});
  EXPECT_EQ(hints, json::parse(R"([
      {"label":"0:002 301FFFFF  0:003 FFFFFFFF  0:004 FFFFFFFF","paddingLeft":true,
       "position":{"character":32,"line":6}},
      {"label":"0:005 D200FFFF","paddingLeft":true,"position":{"character":10,"line":7}},
      {"label":"entry 0:188 even, 0:188 odd","paddingLeft":true,
       "position":{"character":21,"line":9}},
      {"label":"1:000 D200FFFF","paddingLeft":true,"position":{"character":14,"line":13}}])"))
      << hints.dump();
  // A range holds only its own lines' hints.
  const json some = result("textDocument/inlayHint",
                           {{"textDocument", document},
                            {"range", json::parse(R"({"start":{"line":7,"character":0},
                                                     "end":{"line":8,"character":0}})")}});
  ASSERT_EQ(some.size(), 1u) << some.dump();
  EXPECT_EQ(some[0]["position"]["line"], 7);

  EXPECT_EQ(result("textDocument/foldingRange", {{"textDocument", document}}),
            json::parse(R"([{"endLine":3,"kind":"region","startLine":2},
                            {"endLine":5,"kind":"comment","startLine":4},
                            {"endLine":11,"kind":"comment","startLine":10}])"));

  // Five numbers a token: line and start relative to the token before, length, type,
  // modifiers; the types of the legend the server announced.
  const json data = result("textDocument/semanticTokens/full", {{"textDocument", document}})["data"];
  ASSERT_EQ(data.size() % 5, 0u);
  struct Token {
    int line;
    int start;
    int length;
    std::string type;
  };
  const std::vector<std::string> legend = {"function", "macro", "decorator", "keyword",
                                           "number", "enumMember"};
  std::vector<Token> tokens;
  int line = 0;
  int start = 0;
  for (size_t i = 0; i < data.size(); i += 5) {
    line += data[i].get<int>();
    start = data[i].get<int>() == 0 ? start + data[i + 1].get<int>() : data[i + 1].get<int>();
    tokens.push_back({line, start, data[i + 2].get<int>(), legend.at(data[i + 3].get<size_t>())});
  }
  auto tokensOfLine = [&](int wanted) {
    std::vector<std::string> out;
    for (const Token& t : tokens) {
      if (t.line == wanted) {
        out.push_back(std::to_string(t.start) + "+" + std::to_string(t.length) + " " + t.type);
      }
    }
    return out;
  };
  using Texts = std::vector<std::string>;
  EXPECT_EQ(tokensOfLine(0), (Texts{"0+5 decorator", "6+4 enumMember", "12+4 number"}));
  EXPECT_EQ(tokensOfLine(2), (Texts{"0+6 decorator", "7+5 macro"}));
  EXPECT_EQ(tokensOfLine(3), Texts{});  // the macro body is a string
  EXPECT_EQ(tokensOfLine(5), Texts{});  // a comment
  EXPECT_EQ(tokensOfLine(6), (Texts{"8+5 function", "15+2 keyword", "18+1 enumMember",
                                    "23+1 enumMember", "26+6 macro"}));
  EXPECT_EQ(tokensOfLine(7), (Texts{"1+4 keyword", "6+3 function"}));

  // The labels and macros of every program, the label's bank as its container.
  const json symbols = result("workspace/symbol", {{"query", "li"}});
  ASSERT_EQ(symbols.size(), 2u) << symbols.dump();
  EXPECT_EQ(symbols[0]["location"]["uri"], Uri("lib.inc"));
  EXPECT_EQ(symbols[0]["containerName"], "bank 0");
  EXPECT_EQ(symbols[1]["location"],
            json({{"uri", Uri("prog.asc")}, {"range", json::parse(R"({"start":{"line":13,"character":0},
                                                                     "end":{"line":13,"character":3}})")}}));
  EXPECT_EQ(symbols[1]["containerName"], "bank 1");
  EXPECT_EQ(result("workspace/symbol", {{"query", ""}}).size(), 4u);
}

// A label is renamed in its own bank, through the include; a macro at its definition and
// every call; a name the assembler would refuse or confuse is refused.
TEST_F(ServerTest, RenameKeepsToTheBankAndRefusesBadNames) {
  Initialize();
  Write("lib.inc", kStructuredLib);
  Open("prog.asc", kStructured);
  client_->AwaitDiagnostics(Uri("prog.asc"));
  EXPECT_EQ(Ask("textDocument/prepareRename", "prog.asc", 7, 7),
            json::parse(R"({"placeholder":"LIB","range":{"start":{"line":7,"character":6},
                                                         "end":{"line":7,"character":9}}})"));
  EXPECT_TRUE(Ask("textDocument/prepareRename", "prog.asc", 7, 2).is_null());  // GOTO

  auto rename = [&](int line, int character, const std::string& name) {
    json params = At("prog.asc", line, character);
    params["newName"] = name;
    return client_->Request("textDocument/rename", params);
  };
  auto range = [](int line, int begin, int end) {
    return json({{"start", {{"line", line}, {"character", begin}}},
                 {"end", {{"line", line}, {"character", end}}}});
  };
  const json label = rename(7, 7, "LIBRARY")["result"]["changes"];
  EXPECT_EQ(label, json({{Uri("lib.inc"), {{{"newText", "LIBRARY"}, {"range", range(0, 0, 3)}},
                                           {{"newText", "LIBRARY"}, {"range", range(1, 6, 9)}}}},
                         {Uri("prog.asc"), {{{"newText", "LIBRARY"}, {"range", range(7, 6, 9)}}}}}))
      << label.dump();
  const json macro = rename(6, 29, "THRICE")["result"]["changes"];
  EXPECT_EQ(macro, json({{Uri("prog.asc"), {{{"newText", "THRICE"}, {"range", range(2, 7, 12)}},
                                            {{"newText", "THRICE"}, {"range", range(6, 27, 32)}}}}}))
      << macro.dump();
  for (const char* refused : {"START", "GOTO", "9LIVES", "TWO WORDS"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(rename(7, 7, refused)["error"]["code"], -32803);
  }
}

// Each quick fix, applied as the client applies it, gives text that the command line
// assembles without the diagnostic it mends.
TEST_F(ServerTest, EachCodeActionsEditAssembles) {
  struct Case {
    const char* name;
    std::string text;
    uint32_t mended;
    const char* title;
  };
  const std::vector<Case> cases = {
      {"a full stop missing at a line end",
       "%TYPE VEP2, 1024.\n"
       "%ENTRY COND HSR1 = 0, HSR0 = 1; FUNCTION = 1; BANK = 0; START_ADDRESS GO.\n"
       "GO:\tAU A := P { \xC3\xA9t\xC3\xA9 }\n"
       "\tGOTO GO.\n",
       56, "Add the missing full stop"},
      {"an undefined label",
       "%TYPE VEP2, 1024.\n"
       "%ENTRY COND HSR1 = 0, HSR0 = 1; FUNCTION = 1; BANK = 0; START_ADDRESS GO.\n"
       "GO:\tGOTO Missing.\n"
       "\tNOP.\n"
       "%ORG 1, 0.\n"
       "FAR:\tGOTO FAR.\n",
       47, "Define Missing at the end of the code of bank 0"},
      {"a function with slots left undeclared",
       "%TYPE VEP2, 1024.\n"
       "%ENTRY COND HSR1 = 0, HSR0 = 1; FUNCTION = 1; BANK = 0; NAME = GO;\n"
       "\tSTART_ADDRESS GO.\n"
       "GO:\tNOP.\n",
       503, "Declare the missing entry slots of function 1"},
  };
  Initialize();
  int version = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open("prog.asc", c.text, version++);
    client_->AwaitDiagnostics(Uri("prog.asc"));
    json params = {{"textDocument", {{"uri", Uri("prog.asc")}}},
                   {"range", json::parse(R"({"start":{"line":0,"character":0},
                                            "end":{"line":99,"character":0}})")},
                   {"context", {{"diagnostics", json::array()}}}};
    const json actions = client_->Request("textDocument/codeAction", params)["result"];
    const json* found = nullptr;
    for (const json& action : actions) {
      if (action["title"] == c.title) found = &action;
    }
    ASSERT_NE(found, nullptr) << actions.dump();
    // Applied from the last edit back, so that earlier positions stay valid.
    CDocumentText text(c.text);
    json edits = (*found)["edit"]["changes"][Uri("prog.asc")];
    ASSERT_FALSE(edits.empty());
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
      const json& r = (*it)["range"];
      text.Replace({r["start"]["line"], r["start"]["character"]},
                   {r["end"]["line"], r["end"]["character"]}, (*it)["newText"].get<std::string>());
    }
    Write("prog.asc", text.Text());
    const std::string command = "cd '" + dir_.string() + "' && '" KAVRELL_BIN "' prog /NOLIST > console.txt";
    const int status = std::system(command.c_str());
    std::ifstream in(dir_ / "console.txt");
    const std::string console((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(WEXITSTATUS(status), 0) << text.Text() << console;
    EXPECT_EQ(console.find(" " + std::to_string(c.mended) + " "), std::string::npos) << console;
    std::error_code ignored;
    for (const char* output : {"prog.s19", "prog.sym", "prog.tab", "console.txt", "prog.asc"}) {
      fs::remove(dir_ / output, ignored);
    }
    client_->Notify("textDocument/didClose", {{"textDocument", {{"uri", Uri("prog.asc")}}}});
  }
}

// Publishing: one publish a change, however long the server then waits; an include shared
// by two programs shows each diagnostic once; a file no longer included loses its
// diagnostics.
TEST_F(ServerTest, PublishingFollowsTheChangesOnly) {
  Initialize();
  Write("lib.inc", kLib);
  const std::string other = "%TYPE VEP2, 1024.\n%INCLUDE 'lib.inc'.\n";
  Open("prog.asc", kProgram);
  Open("other.asc", other);
  Open("lib.inc", kLib);
  for (int i = 0; i < 3; ++i) {
    client_->Request("textDocument/documentSymbol", {{"textDocument", {{"uri", Uri("lib.inc")}}}});
  }
  size_t publishes = 0;
  json shared;
  for (auto& [uri, diagnostics] : client_->TakeDiagnostics()) {
    if (uri == Uri("lib.inc")) shared = diagnostics;
  }
  ExpectDiagnostics(shared, {{27, 1, 1, 10, 11}});
  // Nothing changed: nothing is published, while the server waits or answers.
  for (int i = 0; i < 3; ++i) {
    client_->Request("textDocument/hover", At("prog.asc", 4, 1));
    publishes += client_->TakeDiagnostics().size();
  }
  EXPECT_EQ(publishes, 0u);

  // The include taken out of both programs: its diagnostics go.
  Open("prog.asc", "%TYPE VEP2, 1024.\nNOP.\n", 2);
  Open("other.asc", "%TYPE VEP2, 1024.\nNOP.\n", 2);
  ExpectDiagnostics(Published("lib.inc"), {});
}

// Positions in lines that hold a character of three bytes (one unit), one outside the
// basic plane (two units), and diagnostics of one line out of column order.
TEST_F(ServerTest, DiagnosticPositionsCountUtf16UnitsInAnyOrder) {
  Initialize();
  // Line 1: the pass reports 54 at NOTHING, then the end of the run 47 at NOWHERE, to the
  // left of it. "\xE2\x82\xAC" is the euro sign, one unit; "\xF0\x9F\x98\x80" two units.
  Open("prog.asc",
       "%TYPE VEP2, 1024.\n"
       "{\xE2\x82\xAC\xF0\x9F\x98\x80}\tGOTO NOWHERE; AU A := NOTHING.\n");
  ExpectDiagnostics(Published("prog.asc"),
                    {{54, 1, 1, 28, 35}, {47, 1, 1, 11, 18}, {504, 2, 0, 0, 5}});
}

// The hover reads each channel field back under its own name.
TEST_F(ServerTest, HoverNamesTheChannelFieldsOfTheWord) {
  Initialize();
  Open("prog.asc", "%TYPE VEP2, 1024.\n\tCHAN NEG_TDL.\n\tCHAN NEG_MRL.\n\tCHAN NEG_LSL.\n");
  client_->AwaitDiagnostics(Uri("prog.asc"));
  const std::vector<std::string> fields = {"NEG_TDL", "NEG_MRL", "NEG_LSL"};
  for (size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(fields[i]);
    const std::string text =
        Ask("textDocument/hover", "prog.asc", static_cast<int>(i) + 1, 0)["contents"]["value"];
    EXPECT_NE(text.find("CHAN " + fields[i] + "."), std::string::npos) << text;
    EXPECT_NE(text.find("- " + fields[i] + ": "), std::string::npos) << text;
    for (size_t k = 0; k < fields.size(); ++k) {
      if (k != i) {
        EXPECT_EQ(text.find(fields[k]), std::string::npos) << text;
      }
    }
  }
  // A reserved word explains itself first.
  const std::string word = Ask("textDocument/hover", "prog.asc", 1, 7)["contents"]["value"];
  EXPECT_EQ(word.rfind("**NEG_TDL**: CHAN field", 0), 0u) << word;
}

// An %ENTRY statement shows the entry table slots it fills, on every line it runs over.
TEST_F(ServerTest, HoverOnAnEntryShowsItsSlots) {
  Initialize();
  Open("prog.asc",
       "%TYPE VEP2, 512.\n"
       "%ENTRY COND HSR1 = 0, HSR0 = 1; FUNCTION = 1; BANK = 0; NAME = GO_E;\n"
       "       START_ADDRESS GO.\n"
       "GO: NOP.\n");
  for (const int line : {1, 2}) {
    SCOPED_TRACE(line);
    const json hover = Ask("textDocument/hover", "prog.asc", line, 3);
    const std::string text = hover.value("contents", json::object()).value("value", "");
    EXPECT_NE(text.find("entry bank 0, address $"), std::string::npos) << text;
    EXPECT_NE(text.find("(GO_E)"), std::string::npos) << text;
  }
  // The label's line shows its word instead.
  const std::string word = Ask("textDocument/hover", "prog.asc", 3, 5)["contents"]["value"];
  EXPECT_NE(word.find("address $000"), std::string::npos) << word;
  EXPECT_EQ(word.find("entry"), std::string::npos) << word;
}

TEST_F(ServerTest, ProtocolErrorsGetTheirReplies) {
  // Before initialize, a request is refused and the server goes on.
  json reply = client_->Request("textDocument/hover", At("x.asc", 0, 0));
  EXPECT_EQ(reply["error"]["code"], -32002);
  Initialize();
  struct Case {
    const char* name;
    std::string body;
    int code;
  };
  const std::vector<Case> cases = {
      {"not JSON", "{\"jsonrpc\": \"2.0\", \"id\": 7, \"method\"", -32700},
      {"nested a million deep",
       R"({"jsonrpc":"2.0","id":12,"method":"textDocument/hover","params":)" +
           std::string(1000000, '[') + std::string(1000000, ']') + "}",
       -32700},
      {"not an object", "[1, 2, 3]", -32600},
      {"method not a string", R"({"jsonrpc":"2.0","id":8,"method":17})", -32600},
      {"unknown method", R"({"jsonrpc":"2.0","id":9,"method":"workspace/frobnicate"})", -32601},
      {"parameters of the wrong shape",
       R"({"jsonrpc":"2.0","id":10,"method":"textDocument/definition","params":{"textDocument":3}})",
       -32602},
      {"a position that is no integer",
       R"({"jsonrpc":"2.0","id":13,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///x.asc"},"position":{"line":1e300,"character":0}}})",
       -32602},
      {"initialize again", R"({"jsonrpc":"2.0","id":11,"method":"initialize","params":{}})", -32600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_->SendBody(c.body);
    const json error = client_->Await([](const json& m) { return m.contains("error"); });
    EXPECT_EQ(error["error"]["code"], c.code) << error.dump();
  }
  // A header block without a length is answered as a message that is no JSON.
  client_->SendRaw("Content-Type: text/plain\r\n\r\n");
  EXPECT_EQ(client_->Await([](const json& m) { return m.contains("error"); })["error"]["code"],
            -32700);
  // Unknown notifications are ignored; the server still answers.
  client_->Notify("$/unknownNotification", json::object());
  EXPECT_TRUE(client_->Request("textDocument/documentSymbol",
                               {{"textDocument", {{"uri", Uri("none.asc")}}}})
                  .contains("result"));

  EXPECT_TRUE(client_->Request("shutdown", nullptr)["result"].is_null());
  EXPECT_EQ(client_->Request("textDocument/hover", At("x.asc", 0, 0))["error"]["code"], -32600);
  client_->Notify("exit", nullptr);
  EXPECT_EQ(client_->WaitExit(), 0);
}

// The options a person tries first answer and end, with the input left open.
TEST(ServerCommandLine, HelpAndVersionAnswerWithoutReadingTheInput) {
  struct Case {
    const char* option;
    const char* shown;
    int status;
  };
  for (const Case& c : {Case{"--help", "--version", 0}, Case{"--version", "kavrell-lsp ", 0},
                        Case{"--no-such-option", "", 2}}) {
    SCOPED_TRACE(c.option);
    CLspClient client(KAVRELL_LSP_BIN, {c.option});
    client.deadlineSeconds = 10;
    std::string out;
    EXPECT_NO_THROW(out = client.ReadToEnd());
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    EXPECT_EQ(client.WaitExit(10), c.status);
  }
}

TEST_F(ServerTest, ExitWithoutShutdownOrWithoutExitEndsWithStatusOne) {
  Initialize();
  client_->Notify("exit", nullptr);
  EXPECT_EQ(client_->WaitExit(), 1);

  CLspClient other(KAVRELL_LSP_BIN);
  other.CloseInput();  // the editor went away without a word
  EXPECT_EQ(other.WaitExit(), 1);
}

// Any text gives diagnostics and the server goes on answering.
TEST_F(ServerTest, HostileTextsGiveDiagnosticsNeverACrash) {
  client_->deadlineSeconds = 200;  // a 10 MB line under the sanitizers
  Initialize();
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 7919) % 256));
  struct Case {
    const char* name;
    std::string text;
    uint32_t code;  // a diagnostic that must be among them
  };
  const std::vector<Case> cases = {
      {"binary garbage", "%TYPE VEP2, 512.\n" + garbage, 1},
      {"binary garbage on disk, included", "%TYPE VEP2, 512.\n%INCLUDE 'garbage.bin'.\n", 1},
      {"a 10 MB line", "%TYPE VEP2, 512.\n" + std::string(10u << 20, 'A') + ": NOP.\n", 301},
      {"an unterminated comment", "%TYPE VEP2, 512.\nNOP. (* open\nNOP.\n", 4},
      {"a recursive macro", "%TYPE VEP2, 512.\n%MACRO R '@R'.\n@R.\n", 0},
      {"an empty document", "", 0},
      {"no %TYPE at all", garbage, 0},
  };
  Write("garbage.bin", garbage);
  int version = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "hostile" + std::to_string(version) + ".asc";
    Open(name, c.text, version++);
    const json reply = client_->Request("textDocument/hover", At(name, 1, 3));
    EXPECT_TRUE(reply.contains("result")) << reply.dump();
    const auto published = client_->TakeDiagnostics();
    if (c.code == 0) continue;
    bool found = false;
    for (const auto& [uri, diagnostics] : published) {
      for (const json& d : diagnostics) found = found || d["code"] == c.code;
    }
    EXPECT_TRUE(found) << json(published).dump(-1, ' ', false, json::error_handler_t::replace)
                                  .substr(0, 2000);
  }
}

// A burst of edits: the diagnostics published last are those of the last text.
TEST_F(ServerTest, ABurstOfEditsEndsWithTheDiagnosticsOfTheLastText) {
  Initialize();
  Open("prog.asc", "%TYPE VEP2, 512.\nNOP.\n");
  client_->AwaitDiagnostics(Uri("prog.asc"));
  std::string burst;
  for (int version = 2; version <= 60; ++version) {
    const json change = {
        {"jsonrpc", "2.0"},
        {"method", "textDocument/didChange"},
        {"params",
         {{"textDocument", {{"uri", Uri("prog.asc")}, {"version", version}}},
          {"contentChanges",
           {{{"text", "%TYPE VEP2, 512.\n" + std::string(static_cast<size_t>(version), '\n') +
                          "GOTO L" + std::to_string(version) + ".\n"}}}}}}};
    const std::string body = change.dump();
    burst += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  client_->SendRaw(burst);
  client_->Request("textDocument/documentSymbol", {{"textDocument", {{"uri", Uri("prog.asc")}}}});
  // Edits that arrive faster than a run are assembled together, not one by one.
  EXPECT_LT(client_->PendingCount("textDocument/publishDiagnostics"), 20u);
  const auto published = client_->TakeDiagnostics();
  ASSERT_EQ(published.count(Uri("prog.asc")), 1u);
  const json last = published.at(Uri("prog.asc"));
  ASSERT_GE(last.size(), 1u);
  EXPECT_EQ(last[0]["code"], 47);
  EXPECT_EQ(last[0]["range"]["start"]["line"], 61);
}

}  // namespace
