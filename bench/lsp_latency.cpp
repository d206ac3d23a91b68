// Latency of the language server: how long after an edit the diagnostics of a 10,000-line
// program arrive, measured the way an editor sees it, over the server's pipes.
//
//   lsp_latency KAVRELL-LSP [EDITS]
//
// The program: a VEP3 ROM of four banks, 1,440 labelled words with branches forward
// and back, macro calls, entry declarations and comment lines between them. Each edit
// replaces one statement in the middle, alternately by one with an error and back, so every
// edit changes the diagnostics; the time is from writing the change to reading the
// diagnostics published for its version. Prints the median, the 90th percentile and the
// largest, and the time of the first assembly on opening.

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

constexpr int kLines = 10000;

// The source and the line of the statement the edits replace.
std::string Program(int& editLine) {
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
  std::vector<std::string> lines;
  lines.push_back("%TYPE VEP3, 2048.");
  lines.push_back("%MACRO ACK 'CHAN NEG_TDL, NEG_MRL'.");
  // 360 words a bank keep clear of the entry table in the upper quarter of each bank.
  constexpr int kWordsPerBank = 360;
  constexpr int kBanks = 4;
  for (int function = 0; function < kBanks; ++function) {
    const std::string f = std::to_string(function);
    lines.push_back(join({"%ENTRY COND HSR1 = 0, HSR0 = 1; FUNCTION = ", f, "; BANK = ", f,
                          "; NAME = START", f, ";"}));
    lines.push_back(join({"       RAM P <- PRM0; START_ADDRESS ", f, ", L",
                          std::to_string(function * kWordsPerBank), "."}));
  }
  for (int word = 0; word < kBanks * kWordsPerBank; ++word) {
    const int inBank = word % kWordsPerBank;
    if (inBank == 0) lines.push_back(join({"%ORG ", std::to_string(word / kWordsPerBank), ", 0."}));
    const std::string name = join({"L", std::to_string(word)});
    lines.push_back(join({"// word ", std::to_string(word), " of the timer service"}));
    lines.push_back("(* the match register stays ahead of TCR1;");
    lines.push_back("   the pin follows the match *)");
    if (word % 9 == 8) {
      // A branch forward to the next label of the bank, or back to its first one.
      const bool forward = word % 2 == 1 && inBank + 1 < kWordsPerBank;
      const int target = forward ? word + 1 : word - inBank;
      lines.push_back(join({name, ":\tGOTO L", std::to_string(target), "."}));
    } else {
      lines.push_back(join({name, ":\t", kStatements[word % 8]}));
    }
  }
  while (static_cast<int>(lines.size()) < kLines) lines.push_back("        // spare line");
  editLine = static_cast<int>(lines.size()) / 2;
  while (lines[static_cast<size_t>(editLine)].find("AU A := P + 1") == std::string::npos) {
    ++editLine;
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lsp_latency KAVRELL-LSP [EDITS]\n");
    return 2;
  }
  const int edits = argc > 2 ? std::atoi(argv[2]) : 100;
  int editLine = 0;
  const std::string text = Program(editLine);
  const std::string dir = std::filesystem::temp_directory_path().string();
  const std::string uri = FileUri(dir + "/lsp_latency_program.asc");

  CLspClient client(argv[1]);
  client.Request("initialize", {{"rootUri", FileUri(dir)}, {"capabilities", nlohmann::json::object()}});
  client.Notify("initialized", nlohmann::json::object());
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

  const std::string lineText = LineOf(text, editLine);
  const size_t column = lineText.find("AU A := P + 1");
  std::vector<double> times;
  for (int i = 0; i < edits; ++i) {
    const int version = i + 2;
    const bool broken = i % 2 == 0;
    // "P" becomes "NOTHING" (error 54) and back.
    nlohmann::json change = {
        {"textDocument", {{"uri", uri}, {"version", version}}},
        {"contentChanges",
         {{{"range",
            {{"start", {{"line", editLine}, {"character", column + 8}}},
             {"end", {{"line", editLine}, {"character", column + (broken ? 9 : 15)}}}}},
           {"text", broken ? "NOTHING" : "P"}}}}};
    start = std::chrono::steady_clock::now();
    client.Notify("textDocument/didChange", change);
    const nlohmann::json published = client.Await([&](const nlohmann::json& m) {
      return m.value("method", "") == "textDocument/publishDiagnostics" &&
             m["params"]["uri"] == uri && m["params"].value("version", 0) == version;
    });
    times.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
    const size_t count = published["params"]["diagnostics"].size();
    if ((count != first.size() + 1) != !broken) {
      std::fprintf(stderr, "lsp_latency: edit %d gave %zu diagnostics\n", i, count);
      return 1;
    }
  }
  client.Request("shutdown", nullptr);
  client.Notify("exit", nullptr);

  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  const double p90 = times[times.size() * 9 / 10];
  std::printf("program: %d lines, %zu bytes; first diagnostics after opening: %.1f ms\n", kLines,
              text.size(), openTime);
  std::printf("edit to diagnostics over %d edits: median %.1f ms, 90th percentile %.1f ms, "
              "largest %.1f ms (target 50 ms)\n",
              edits, median, p90, times.back());
  return 0;
}
