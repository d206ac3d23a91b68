// Latency of the language server: how long after an edit the diagnostics of a program
// arrive, measured the way an editor sees it, over the server's pipes.
//
//   lsp_latency KAVRELL-LSP [LINES [EDITS]]
//
// The program (10,000 lines unless told): a VEP3 ROM of four banks, up to 1,440 labelled
// words with branches forward and back, macro calls, entry declarations and comment lines
// between them, and spare comment lines up to the size asked for. Each edit replaces one
// statement in the middle, alternately by one with an error and back, so every edit
// changes the diagnostics; the time is from writing the change to reading the diagnostics
// published for its version, and, where the server offers them, the inlay hints and the
// semantic tokens of the whole document after them. The same again with the whole text
// sent as the change. Prints the median, the 90th percentile and the largest of each, and
// the time of the first assembly on opening.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/lspclient.h"

namespace {

// The source of about `lines` lines and the line of the statement the edits replace.
std::string Program(int lines, int& editLine) {
  static const char* const kStatements[] = {
      "AU A := P + 1; RAM P <- PRM0.",
      "AU DIOB := #255.",
      "CHAN PIN := HIGH, PAC := LOW_HIGH; AU ERT := TCR1.",
      "RAM DIOB -> PRM3; END.",
      "AU P := P - DIOB, CCL; RAM P -> (3, 5).",
      "@ACK.",
      "NOP.",
      "AU TCR2 := $FFFF + P.",
  };
  // Strings are built by appending: g++ 12 warns a false -Wrestrict on chains of +.
  auto join = [](std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view part : parts) out.append(part);
    return out;
  };
  std::vector<std::string> source;
  source.push_back("%TYPE VEP3, 2048.");
  source.push_back("%MACRO ACK 'CHAN NEG_TDL, NEG_MRL'.");
  // At most 360 words a bank keep clear of the entry table in the upper quarter of each
  // bank; a small program has fewer (four lines a word), at least 8 so that one is edited.
  constexpr int kBanks = 4;
  const int wordsPerBank = std::clamp((lines - 20) / (4 * kBanks), 8, 360);
  for (int function = 0; function < kBanks; ++function) {
    const std::string f = std::to_string(function);
    source.push_back(join({"%ENTRY COND HSR1 = 0, HSR0 = 1; FUNCTION = ", f, "; BANK = ", f,
                           "; NAME = START", f, ";"}));
    source.push_back(join({"       RAM P <- PRM0; START_ADDRESS ", f, ", L",
                           std::to_string(function * wordsPerBank), "."}));
  }
  for (int word = 0; word < kBanks * wordsPerBank; ++word) {
    const int inBank = word % wordsPerBank;
    if (inBank == 0) source.push_back(join({"%ORG ", std::to_string(word / wordsPerBank), ", 0."}));
    const std::string name = join({"L", std::to_string(word)});
    source.push_back(join({"// word ", std::to_string(word), " of the timer service"}));
    source.push_back("(* the match register stays ahead of TCR1;");
    source.push_back("   the pin follows the match *)");
    if (word % 9 == 8) {
      // A branch forward to the next label of the bank, or back to its first one.
      const bool forward = word % 2 == 1 && inBank + 1 < wordsPerBank;
      const int target = forward ? word + 1 : word - inBank;
      source.push_back(join({name, ":\tGOTO L", std::to_string(target), "."}));
    } else {
      source.push_back(join({name, ":\t", kStatements[word % 8]}));
    }
  }
  while (static_cast<int>(source.size()) < lines) source.push_back("        // spare line");
  // The edited statement: the first after the middle, else the first of all (the words
  // may all stand in the first half).
  const auto edited = [&](size_t line) {
    return source[line].find("AU A := P + 1") != std::string::npos;
  };
  editLine = -1;
  for (size_t line = source.size() / 2; line < source.size() && editLine < 0; ++line) {
    if (edited(line)) editLine = static_cast<int>(line);
  }
  for (size_t line = 0; line < source.size() && editLine < 0; ++line) {
    if (edited(line)) editLine = static_cast<int>(line);
  }
  std::string text;
  for (const std::string& line : source) text += line + "\n";
  return text;
}

std::string LineOf(const std::string& text, int line) {
  size_t begin = 0;
  for (int i = 0; i < line; ++i) begin = text.find('\n', begin) + 1;
  return text.substr(begin, text.find('\n', begin) - begin);
}

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct CFigures {
  double median = 0;
  double p90 = 0;
  double largest = 0;
};

CFigures Figures(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times[times.size() * 9 / 10], times.back()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lsp_latency KAVRELL-LSP [LINES [EDITS]]\n");
    return 2;
  }
  const int lines = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int edits = argc > 3 ? std::atoi(argv[3]) : 100;
  if (lines < 1 || edits < 2) {
    std::fprintf(stderr, "lsp_latency: LINES is at least 1 and EDITS at least 2\n");
    return 2;
  }
  int editLine = 0;
  const std::string text = Program(lines, editLine);
  const std::string dir = std::filesystem::temp_directory_path().string();
  const std::string uri = FileUri(dir + "/lsp_latency_program.asc");

  CLspClient client(argv[1]);
  client.deadlineSeconds = 300;
  const nlohmann::json initialized = client.Request(
      "initialize", {{"rootUri", FileUri(dir)}, {"capabilities", nlohmann::json::object()}});
  client.Notify("initialized", nlohmann::json::object());
  const nlohmann::json& capabilities = initialized["result"]["capabilities"];
  const bool hints = capabilities.contains("inlayHintProvider");
  const bool tokens = capabilities.contains("semanticTokensProvider");
  auto start = std::chrono::steady_clock::now();
  client.Notify("textDocument/didOpen",
                {{"textDocument",
                  {{"uri", uri}, {"languageId", "kavrell"}, {"version", 1}, {"text", text}}}});
  const nlohmann::json first = client.AwaitDiagnostics(uri);
  const double openTime = Milliseconds(std::chrono::steady_clock::now() - start);
  int errors = 0;
  for (const auto& d : first) errors += d["severity"] == 1 ? 1 : 0;
  if (errors != 0) {
    std::fprintf(stderr, "lsp_latency: the program has %d errors: %s\n", errors,
                 first.dump().substr(0, 400).c_str());
    return 1;
  }
  // What an editor asks for after the diagnostics: the hints and tokens of the document.
  const nlohmann::json document = {{"uri", uri}};
  const auto askForTheWholeDocument = [&] {
    if (hints) {
      client.Request("textDocument/inlayHint",
                     {{"textDocument", document},
                      {"range", {{"start", {{"line", 0}, {"character", 0}}},
                                 {"end", {{"line", lines + 1}, {"character", 0}}}}}});
    }
    if (tokens) client.Request("textDocument/semanticTokens/full", {{"textDocument", document}});
  };

  const std::string lineText = LineOf(text, editLine);
  const size_t column = lineText.find("AU A := P + 1");
  std::string brokenText = text;
  {
    size_t at = 0;
    for (int i = 0; i < editLine; ++i) at = brokenText.find('\n', at) + 1;
    brokenText.replace(at + column + 8, 1, "NOTHING");
  }
  std::vector<double> times[2];      // to the diagnostics
  std::vector<double> withViews[2];  // to the hints and tokens after them
  int version = 1;
  for (int full = 0; full < 2; ++full) {
    for (int i = 0; i < edits; ++i) {
      ++version;
      const bool broken = i % 2 == 0;
      // "P" becomes "NOTHING" (error 54) and back: in place, or as the whole text.
      nlohmann::json change;
      if (full != 0) {
        change = {{"text", broken ? brokenText : text}};
      } else {
        change = {{"range",
                   {{"start", {{"line", editLine}, {"character", column + 8}}},
                    {"end", {{"line", editLine}, {"character", column + (broken ? 9 : 15)}}}}},
                  {"text", broken ? "NOTHING" : "P"}};
      }
      const nlohmann::json params = {{"textDocument", {{"uri", uri}, {"version", version}}},
                                     {"contentChanges", nlohmann::json::array({change})}};
      start = std::chrono::steady_clock::now();
      client.Notify("textDocument/didChange", params);
      const nlohmann::json published = client.Await([&](const nlohmann::json& m) {
        return m.value("method", "") == "textDocument/publishDiagnostics" &&
               m["params"]["uri"] == uri && m["params"].value("version", 0) == version;
      });
      times[full].push_back(Milliseconds(std::chrono::steady_clock::now() - start));
      askForTheWholeDocument();
      withViews[full].push_back(Milliseconds(std::chrono::steady_clock::now() - start));
      const size_t count = published["params"]["diagnostics"].size();
      if ((count != first.size() + 1) != !broken) {
        std::fprintf(stderr, "lsp_latency: edit %d gave %zu diagnostics\n", i, count);
        return 1;
      }
      client.DropPending();
    }
  }
  client.Request("shutdown", nullptr);
  client.Notify("exit", nullptr);

  std::printf("program: %d lines, %zu bytes; first diagnostics after opening: %.1f ms\n", lines,
              text.size(), openTime);
  const char* const kinds[] = {"an edit", "a full-text change"};
  for (int full = 0; full < 2; ++full) {
    for (const bool views : {false, true}) {
      if (views && !(hints || tokens)) continue;
      const CFigures f = Figures(views ? withViews[full] : times[full]);
      std::printf("%s to diagnostics%s over %d changes: median %.1f ms, 90th percentile %.1f ms, "
                  "largest %.1f ms\n",
                  kinds[full], views ? ", inlay hints and semantic tokens" : "", edits, f.median,
                  f.p90, f.largest);
    }
  }
  return 0;
}
