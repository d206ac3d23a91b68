// The server's diagnostics against the command line's: on every end-to-end case whose
// assembly has diagnostics and on every bundled example with errors planted into it, each diagnostic the
// server publishes is one the console prints (number, file, line) and the listing shows
// under its line (number, line, caret column), and none of those is missing.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "lsp/lspclient.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// One diagnostic as the command line shows it: the console gives number, file and line
// (none for the entry table's warnings); the listing gives number, line and caret column
// (none for fatal diagnostics and the entry table's warnings).
using CConsoleItem = std::tuple<uint32_t, std::string, int>;  // number, file, line (-1)
using CListingItem = std::tuple<uint32_t, int, int>;          // number, line (-1), column (-1)

std::multiset<CConsoleItem> ParseConsole(const std::string& text, const std::string& dir) {
  static const std::regex kLine(R"(^(ERROR|WARNING) (\d+) in (.*?), (line (\d+), )?.*$)");
  std::multiset<CConsoleItem> items;
  for (std::string line : SplitLines(text)) {
    for (size_t at; (at = line.find("$DIR")) != std::string::npos;) line.replace(at, 4, dir);
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) continue;
    items.insert({static_cast<uint32_t>(std::stoul(m[2])), m[3].str(),
                  m[5].matched ? std::stoi(m[5]) : -1});
  }
  return items;
}

std::multiset<CListingItem> ParseListing(const std::string& text) {
  // A source line starts with 25 characters: flag, address and word, include level, and the
  // line number right-aligned in the five before the last.
  static const std::regex kDiagnostic(R"(^\$ (ERROR|WARNING) (\d+) *(.*)$)");
  std::multiset<CListingItem> items;
  int current = -1;
  bool inSource = true;
  for (const std::string& line : SplitLines(text)) {
    if (line.rfind("$ ENTRY TABLE", 0) == 0) inSource = false;
    std::smatch m;
    if (std::regex_match(line, m, kDiagnostic)) {
      // The text starts at column 25, after a caret when there is a column.
      int column = -1;
      const size_t at = line.find_first_not_of(' ', static_cast<size_t>(m.position(3)));
      if (at != std::string::npos && line[at] == '^' && at >= 25) {
        column = static_cast<int>(at) - 25;
      }
      items.insert({static_cast<uint32_t>(std::stoul(m[2])), inSource ? current : -1, column});
      continue;
    }
    if (!inSource || line.size() < 24 || line[1] != ' ' ||
        (line.size() > 24 && line[24] != ' ')) {
      continue;
    }
    const std::string number = line.substr(19, 5);
    const size_t digits = number.find_first_not_of(' ');
    if (digits == std::string::npos ||
        number.find_first_not_of("0123456789", digits) != std::string::npos) {
      continue;
    }
    current = std::stoi(number.substr(digits));
  }
  return items;
}

struct CServerItem {
  uint32_t number;
  std::string file;
  int line;    // 1-based
  int column;  // tab-expanded, as the listing's caret
};

// The tab-expanded byte column of a UTF-16 offset in a line (ASCII and tabs suffice for
// the sources compared here).
int ExpandedColumn(const std::string& line, int character) {
  int column = 0;
  for (int i = 0; i < character && i < static_cast<int>(line.size()); ++i) {
    column = line[static_cast<size_t>(i)] == '\t' ? (column / 8 + 1) * 8 : column + 1;
  }
  return column;
}

class CommandLineAgreement : public ::testing::Test {
 protected:
  // Opens the main file in a server rooted at the directory and collects every
  // diagnostic published for it and for the files it includes.
  // The workspace folder is `root` when given: the editor may call any folder above the
  // program's the root.
  std::vector<CServerItem> ServerDiagnostics(const fs::path& dir, const std::string& mainFile,
                                             const nlohmann::json& options = nlohmann::json::object(),
                                             const fs::path& root = {}) {
    CLspClient client(KAVRELL_LSP_BIN);
    client.deadlineSeconds = 60;
    client.Request("initialize", {{"rootUri", FileUri((root.empty() ? dir : root).string())},
                                  {"capabilities", nlohmann::json::object()},
                                  {"initializationOptions", options}});
    client.Notify("initialized", nlohmann::json::object());
    const fs::path main = dir / mainFile;
    const std::string uri = FileUri(main.string());
    client.Notify("textDocument/didOpen",
                  {{"textDocument",
                    {{"uri", uri}, {"languageId", "kavrell"}, {"version", 1},
                     {"text", ReadFile(main)}}}});
    // A request answered after the diagnostics of the edits before it.
    client.Request("textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}});
    std::vector<CServerItem> items;
    const auto published = client.TakeDiagnostics();
    EXPECT_EQ(published.count(uri), 1u);
    for (const auto& [fileUri, diagnostics] : published) {
      const std::string path = fileUri.substr(7);
      const auto lines = SplitLines(ReadFile(path));
      for (const auto& d : diagnostics) {
        const int line = d["range"]["start"]["line"].get<int>();
        const std::string text = line < static_cast<int>(lines.size())
                                     ? lines[static_cast<size_t>(line)] : "";
        items.push_back({d["code"].get<uint32_t>(), path, line + 1,
                         ExpandedColumn(text, d["range"]["start"]["character"].get<int>())});
      }
    }
    client.Request("shutdown", nullptr);
    client.Notify("exit", nullptr);
    return items;
  }

  // Matches the server's diagnostics against the console and the listing.
  void Compare(const std::vector<CServerItem>& server, std::multiset<CConsoleItem> console,
               std::multiset<CListingItem> listing, const std::string& mainPath,
               int typeLine) {
    for (const CServerItem& item : server) {
      SCOPED_TRACE(std::to_string(item.number) + " at " + item.file + ":" +
                   std::to_string(item.line) + ":" + std::to_string(item.column));
      auto onLine = console.find({item.number, item.file, item.line});
      auto withoutLine = console.find({item.number, item.file, -1});
      if (onLine != console.end()) {
        console.erase(onLine);
        auto inListing = listing.find({item.number, item.line, item.column});
        if (inListing == listing.end()) inListing = listing.find({item.number, item.line, -1});
        EXPECT_NE(inListing, listing.end()) << "not in the listing with this caret";
        if (inListing != listing.end()) listing.erase(inListing);
      } else if (withoutLine != console.end() && item.file == mainPath) {
        // A warning about the entry table: on the %TYPE line.
        console.erase(withoutLine);
        EXPECT_EQ(item.line, typeLine);
        auto inListing = listing.find({item.number, -1, -1});
        EXPECT_NE(inListing, listing.end());
        if (inListing != listing.end()) listing.erase(inListing);
      } else {
        // A fatal diagnostic: the console prints its text alone, the listing its number
        // under the line where it arose.
        auto inListing = listing.find({item.number, item.line, -1});
        EXPECT_NE(inListing, listing.end()) << "neither in the console nor the listing";
        if (inListing != listing.end()) listing.erase(inListing);
      }
    }
    for (const auto& [number, file, line] : console) {
      ADD_FAILURE() << "the console's " << number << " in " << file << ", line " << line
                    << " was not published";
    }
    for (const auto& [number, line, column] : listing) {
      ADD_FAILURE() << "the listing's " << number << " on line " << line << " column "
                    << column << " was not published";
    }
  }

  static int TypeLine(const std::string& text) {
    const auto lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find("%TYPE") != std::string::npos) return static_cast<int>(i) + 1;
    }
    return 1;
  }
};

TEST_F(CommandLineAgreement, EndToEndCasesWithDiagnostics) {
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(KAVRELL_SOURCE_DIR) / "tests/e2e/cases")) {
    const fs::path dir = entry.path();
    // The source name, and the options that change the diagnostics, which the server
    // takes as initialization options; a case whose command line is refused has no
    // assembly to compare.
    std::string main;
    nlohmann::json options = nlohmann::json::object();
    bool usable = true;
    const auto args = SplitLines(ReadFile(dir / "args"));
    for (size_t i = 0; i < args.size() && usable; ++i) {
      std::string upper = args[i];
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper == "/HALT") {
        options["halt"] = true;
      } else if (upper == "/MAXERRORS" && i + 1 < args.size() && !args[i + 1].empty() &&
                 args[i + 1].size() <= 5 &&
                 args[i + 1].find_first_not_of("0123456789") == std::string::npos &&
                 std::stoi(args[i + 1]) >= 1) {
        options["maxErrors"] = std::stoi(args[++i]);
      } else if (upper == "/NOTABLES" || upper == "/NOLIST" || upper == "/NOSREC") {
      } else if (!upper.empty() && upper[0] != '/' && upper[0] != '-' && main.empty()) {
        main = args[i];
      } else {
        usable = false;
      }
    }
    if (!usable || main.empty()) continue;
    if (!fs::exists(dir / main)) main += ".asc";
    if (!fs::exists(dir / main)) continue;
    const std::string stdoutText = ReadFile(dir / "expected/stdout");
    if (stdoutText.find("ERROR") == std::string::npos &&
        stdoutText.find("WARNING") == std::string::npos &&
        stdoutText.find("Assembly stopped") == std::string::npos) {
      continue;
    }
    // Failures to write an output are no diagnostics of the source.
    const std::string base = fs::path(main).stem().string();
    if (!fs::is_regular_file(dir / ("expected/" + base + ".lst"))) continue;
    if (fs::exists(dir / (base + ".lst")) || fs::exists(dir / (base + ".s19")) ||
        fs::exists(dir / (base + ".tab")) || fs::exists(dir / (base + ".sym"))) {
      continue;
    }
    SCOPED_TRACE(dir.filename().string());
    const auto server = ServerDiagnostics(dir, main, options);
    Compare(server, ParseConsole(stdoutText, dir.string()),
            ParseListing(ReadFile(dir / ("expected/" + base + ".lst"))),
            (dir / main).string(), TypeLine(ReadFile(dir / main)));
    ++compared;
  }
  EXPECT_GE(compared, 8);
}

// The examples with errors planted at their end (and in the included library): the
// command line runs on a copy, the server on the same files.
TEST_F(CommandLineAgreement, ExamplesWithPlantedErrors) {
  struct Planting {
    const char* example;
    const char* main;
    const char* file;
    const char* text;
    bool atStart = false;  // planted before the file's first line
  };
  const char* const kErrors =
      "\n\tAU A := NOTHING.\n"
      "  \tGOTO NOWHERE.\n"
      "LONG_LABEL_NAME_OVER_TWENTY: RAM P <- 7.\n"
      "\tAU P := 1 * P; CHAN PIN := BOTH.\n";
  const std::vector<Planting> plantings = {
      {"dio", "dio.asc", "dio.asc", kErrors},
      {"pwm", "pwm.asc", "pwm.asc", kErrors},
      {"period", "period.asc", "period.asc", kErrors},
      {"banked", "banked.asc", "banked.asc", kErrors},
      {"oneshot", "oneshot.asc", "oneshot.asc", kErrors},
      {"oneshot", "oneshot.asc", "evtlib.inc", "\nCNT_BAD:\tRAM P <- 9.\n\t@NO_SUCH_MACRO.\n"},
      // Statements before %TYPE: the program is still assembled, and reported from line 1.
      {"dio", "dio.asc", "dio.asc", "M/TSR.\n%BOGUS.\n", true},
      {"oneshot", "oneshot.asc", "oneshot.asc", "\tAU A := NOTHING.\n", true},
  };
  for (const Planting& planting : plantings) {
    SCOPED_TRACE(std::string(planting.example) + "/" + planting.file);
    std::string pattern = (fs::temp_directory_path() / "kavrell_lsp_agree_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    for (const auto& entry :
         fs::directory_iterator(fs::path(KAVRELL_SOURCE_DIR) / "examples" / planting.example)) {
      fs::copy_file(entry.path(), dir / entry.path().filename());
    }
    if (planting.atStart) {
      const std::string old = ReadFile(dir / planting.file);
      std::ofstream(dir / planting.file, std::ios::binary) << planting.text << old;
    } else {
      std::ofstream out(dir / planting.file, std::ios::binary | std::ios::app);
      out << planting.text;
    }
    const std::string command = "cd '" + dir.string() + "' && '" KAVRELL_BIN "' " +
                                planting.main + " > console.txt";
    const int status = std::system(command.c_str());
    ASSERT_NE(status, -1);
    const std::string base = fs::path(planting.main).stem().string();
    const std::string console = ReadFile(dir / "console.txt");
    ASSERT_TRUE(console.find("ERROR") != std::string::npos ||
                console.find("Assembly stopped") != std::string::npos) << console;
    const auto server = ServerDiagnostics(dir, planting.main);
    // A run stopped before its %TYPE puts the entry table's warnings on the first line.
    const bool stoppedBeforeType = planting.atStart && console.find("Assembly stopped") != std::string::npos;
    Compare(server, ParseConsole(console, dir.string()), ParseListing(ReadFile(dir / (base + ".lst"))),
            (dir / planting.main).string(),
            stoppedBeforeType ? 1 : TypeLine(ReadFile(dir / planting.main)));
    if (planting.atStart) {
      // The console's first diagnostic stands on line 1, and the server shows it there.
      bool onFirstLine = false;
      for (const CServerItem& item : server) onFirstLine = onFirstLine || item.line == 1;
      EXPECT_TRUE(onFirstLine);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
}

// The bundled examples in the clone, with the clone's root for the workspace, as an editor
// opens them: the command line assembles each cleanly from its own folder, so the server
// shows nothing, neither on the program nor on an include opened alone.
TEST_F(CommandLineAgreement, BundledExamplesAreCleanWhateverTheRoot) {
  const fs::path root = KAVRELL_SOURCE_DIR;
  struct Case {
    const char* example;
    const char* opened;
  };
  for (const Case& c : std::vector<Case>{{"oneshot", "oneshot.asc"},
                                         {"oneshot", "evtlib.inc"},
                                         {"banked", "banked.asc"},
                                         {"dio", "dio.asc"}}) {
    SCOPED_TRACE(std::string(c.example) + "/" + c.opened);
    const fs::path dir = root / "examples" / c.example;
    for (const CServerItem& item : ServerDiagnostics(dir, c.opened, nlohmann::json::object(), root)) {
      ADD_FAILURE() << item.number << " at " << item.file << ":" << item.line;
    }
  }
}

}  // namespace
