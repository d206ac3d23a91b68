// Generates large assembly sources for the benchmarks. Every workload is a valid program
// that assembles without errors, so the run measures the whole assembler, not the error
// path.
//
//   gensource comments SIZE_MB DIR   comment- and blank-heavy source around a full VEP3 ROM
//   gensource labels   COUNT   DIR   COUNT labels, with forward and backward references
//   gensource macros   COUNT   DIR   COUNT macro definitions, each called once
//   gensource calls    COUNT   DIR   one line of COUNT calls of an empty macro, then a word
//   gensource includes COUNT   DIR   a main file including COUNT files
//   gensource entries  PAIRS   DIR   PAIRS (bank, function) pairs of a VEP3 ROM, each with
//                                    its microcode and all 16 entry slots declared
//   gensource tabs     SIZE_MB DIR   one line of SIZE_MB MB of tabs before a word
//
// Each writes DIR/<workload>.asc (and, for includes, DIR/inc/*.asc). For the comments and
// labels workloads it also writes DIR/<workload>.s, .tass and .nasm, sources of the same
// shape and size for the GNU assembler of the host, 64tass and nasm, so that the
// assemblers can be timed on like work.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <algorithm>
#include <sys/stat.h>

namespace {

// A small rotation of statements that fit one word each and need no labels.
const char* const kStatements[] = {
    "AU A := P + 1; RAM P <- PRM0.",
    "AU DIOB := #255.",
    "CHAN PIN := HIGH, PAC := LOW_HIGH; AU ERT := TCR1.",
    "RAM DIOB -> PRM3; END.",
    "AU P := P - DIOB, CCL; RAM P -> (3, 5).",
    "CHAN CLEAR FLAG1, NEG_LSL; AU SR := A + !DIOB + 1.",
    "NOP.",
    "AU TCR2 := $FFFF + P.",
};
constexpr int kStatementKinds = sizeof(kStatements) / sizeof(kStatements[0]);

std::ofstream Create(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  if (!out) {
    std::cerr << "gensource: cannot create " << path << "\n";
    std::exit(1);
  }
  return out;
}

// The twins of a comments or labels source for the peer assemblers, line for line: the
// same lines of the same lengths, the same labels and jumps, each in its own syntax. The
// GNU assembler's, 64tass's (a 6502 assembler: a jump is three bytes, so 2048 of them fit
// its 64 KiB) and nasm's. Neither 64tass nor nasm has a comment that spans lines, so a
// block comment's lines are line comments there.
struct Twins {
  explicit Twins(const std::string& base)
      : gas(Create(base + ".s")), tass(Create(base + ".tass")), nasm(Create(base + ".nasm")) {}
  // One line for all three: `comment` in place of the source's comment text, after
  // `indent`, with each one's comment mark of the same width as the source's.
  void Comment(const std::string& indent, const std::string& gasText, const std::string& text,
               const char* end) {
    gas << indent << gasText << end;
    tass << indent << text << end;
    nasm << indent << text << end;
  }
  void All(const std::string& line, const char* end) {
    gas << line << end;
    tass << line << end;
    nasm << line << end;
  }
  std::ofstream gas;
  std::ofstream tass;
  std::ofstream nasm;
};

// About 100 MB of comments and blank lines around 2048 words: the scanner's comment and
// line-end paths dominate.
void Comments(long megabytes, const std::string& dir) {
  std::ofstream out = Create(dir + "/comments.asc");
  Twins twins(dir + "/comments");
  const long target = megabytes * 1024 * 1024;
  const int words = 2048;
  const long fillPerWord = target / words;
  out << "%TYPE VEP3, 2048.\r\n";
  twins.gas << "\t.text\r\n";
  twins.tass << "* = $1000\r\n";
  twins.nasm << "bits 32\r\n";
  for (int w = 0; w < words; ++w) {
    if (w % 512 == 0) {
      out << "%ORG " << w / 512 << ", 0.\r\n";
      twins.All(";", "\r\n");
    }
    long fill = 0;
    int k = 0;
    while (fill < fillPerWord) {
      std::string line;
      switch (k++ % 6) {
        case 0:
          line = "// timer channel service: keep the match register ahead of TCR1";
          twins.Comment("", "#  timer channel service: keep the match register ahead of TCR1",
                        ";  timer channel service: keep the match register ahead of TCR1",
                        "\r\n");
          break;
        case 1: twins.All("", "\r\n"); break;
        case 2:
          line = "(* a block comment that runs over";
          twins.Comment("", "/* a block comment that runs over",
                        ";  a block comment that runs over", "\r\n");
          break;
        case 3:
          line = "   two physical lines of the source *)";
          twins.Comment("", "   two physical lines of the source */",
                        ";  two physical lines of the source   ", "\r\n");
          break;
        case 4:
          line = "\t\t{ braces comment with tabs before it }";
          twins.Comment("\t\t", "/*braces comment with tabs before it*/",
                        "; braces comment with tabs before it  ", "\r\n");
          break;
        default:
          line = "        ";
          twins.All(line, "\r\n");
          break;
      }
      out << line << "\r\n";
      fill += static_cast<long>(line.size()) + 2;
    }
    if (k % 6 == 3) {  // never leave a block comment open
      out << "*)\r\n";
      twins.Comment("", "*/", "; ", "\r\n");
    }
    out << "        " << kStatements[w % kStatementKinds] << "   // word " << w << "\r\n";
    twins.gas << "        nop                              # word " << w << "\r\n";
    twins.tass << "        nop                              ; word " << w << "\r\n";
    twins.nasm << "        nop                              ; word " << w << "\r\n";
  }
}

// COUNT labels spread over the four banks, one word per 5,000 labels (so that the 2048
// words of the ROM hold ten million); every word branches to a label a few lines ahead (a
// forward reference patched later) or back to the first label of its bank.
void Labels(long count, const std::string& dir) {
  std::ofstream out = Create(dir + "/labels.asc");
  Twins twins(dir + "/labels");
  out << "%TYPE VEP3, 2048.\n";
  twins.gas << "\t.text\n";
  twins.tass << "* = $1000\n";
  twins.nasm << "bits 32\n";
  const long perBank = (count + 3) / 4;
  long label = 0;
  for (int bank = 0; bank < 4 && label < count; ++bank) {
    out << "%ORG " << bank << ", 0.\n";
    twins.All(";", "\n");
    const long first = label;
    const long last = std::min(count, first + perBank);
    for (; label < last; ++label) {
      char name[32];
      std::snprintf(name, sizeof name, "L%07ld:", label);
      out << name << "\n";
      twins.All(name, "\n");
      if (label % 5000 == 4999) {
        long target = label + 3 < last ? label + 3 : first;
        std::snprintf(name, sizeof name, "L%07ld", target);
        out << "        GOTO " << name << ".\n";
        twins.All(std::string("        jmp  ") + name, "\n");
      }
    }
  }
}

// COUNT macros, 50 calls on each line; all but one body per line are empty, so the ROM
// holds one word per 50 calls.
void Macros(long count, const std::string& dir) {
  std::ofstream out = Create(dir + "/macros.asc");
  out << "%TYPE VEP3, 2048.\n";
  for (long m = 0; m < count; ++m) {
    char name[32];
    std::snprintf(name, sizeof name, "M%06ld", m);
    out << "%MACRO " << name << " '" << (m % 50 == 49 ? "NOP" : "") << "'.\n";
  }
  long words = 0;
  for (long m = 0; m < count; ++m) {
    // Every 32 words an %ORG to the next free word: 32 divides a bank, so none overruns.
    if (m % 1600 == 0) out << "%ORG " << (words / 512) << ", " << (words % 512) << ".\n";
    char name[32];
    std::snprintf(name, sizeof name, "@M%06ld", m);
    out << name << (m % 50 == 49 ? ".\n" : " ");
    if (m % 50 == 49) ++words;
  }
  out << "\n";
}

// One line of COUNT calls of a macro with an empty body, closed by one word: every call is
// replaced inside the same line buffer, so the cost of one expansion must not grow with the
// length of the rest of the line. The debugger table cannot hold a statement this long:
// assemble it with /NOTABLES.
void Calls(long count, const std::string& dir) {
  std::ofstream out = Create(dir + "/calls.asc");
  out << "%TYPE VEP3, 2048.\n%ORG 0, 0.\n%MACRO NP ''.\n";
  std::string line;
  line.reserve(static_cast<size_t>(count) * 4 + 8);
  for (long c = 0; c < count; ++c) line += "@NP ";
  line += "NOP.\n";
  out << line;
}

// A main file that includes COUNT small files; every fifth file holds a word, 500 words to
// a bank.
void Includes(long count, const std::string& dir) {
  ::mkdir((dir + "/inc").c_str(), 0777);
  std::ofstream out = Create(dir + "/includes.asc");
  out << "%TYPE VEP3, 2048.\n";
  for (long i = 0; i < count; ++i) {
    if (i % 2500 == 0) out << "%ORG " << (i / 2500) % 4 << ", 0.\n";
    char name[32];
    std::snprintf(name, sizeof name, "f%05ld.asc", i);
    out << "%INCLUDE 'inc/" << name << "'.\n";
    std::ofstream inc = Create(dir + "/inc/" + name);
    inc << "// include file " << i << "\n";
    inc << "F" << i << ":\n";
    if (i % 5 == 4) inc << "        " << kStatements[(i / 5) % kStatementKinds] << "\n";
  }
}

// PAIRS (bank, function) pairs of a VEP3 ROM, 16 functions to a bank: 24 words of
// microcode for each, and all 16 entry slots of each declared (4 declarations cover the 16
// slots). 64 pairs fill the 2048 words: 384 of microcode and 128 of entries in every bank.
void Entries(long pairs, const std::string& dir) {
  std::ofstream out = Create(dir + "/entries.asc");
  out << "%TYPE VEP3, 2048.\n";
  const char* const conditions[] = {
      "HSR1 = 0, HSR0 = 1",                      // slots 0 and 1
      "HSR1 = 1",                                // slots 2 and 3
      "HSR1 = 0, HSR0 = 0, M/TSR = 1",           // slots 4 to 7 and 12 to 15
      "HSR1 = 0, HSR0 = 0, LSR = 1, M_TSR = 0",  // slots 8 to 11
  };
  if (pairs > 64) pairs = 64;
  for (long p = 0; p < pairs; ++p) {
    const long b = p / 16, f = p % 16;
    if (f == 0) out << "%ORG " << b << ", 0.\n";
    out << "B" << b << "F" << f << ":\n";
    for (int w = 0; w < 24; ++w) out << "        " << kStatements[w % kStatementKinds] << "\n";
  }
  for (long p = 0; p < pairs; ++p) {
    const long b = p / 16, f = p % 16;
    for (int c = 0; c < 4; ++c) {
      out << "%ENTRY COND " << conditions[c] << "; BANK = " << b << "; FUNCTION = " << f
          << "; START_ADDRESS " << b << ", B" << b << "F" << f << "; NAME = E" << c
          << "; ENABLE_MATCH.\n";
    }
  }
}

// One line of SIZE_MB MB of tabs and then a word: the line's text expands to eight times
// its size, which the listing shows but nothing needs to keep.
void Tabs(long megabytes, const std::string& dir) {
  std::ofstream out = Create(dir + "/tabs.asc");
  out << "%TYPE VEP3, 2048.\n%ORG 0, 0.\n";
  const std::string block(1 << 20, '\t');
  for (long m = 0; m < megabytes; ++m) out << block;
  out << "NOP.\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: gensource comments|labels|macros|calls|includes|entries|tabs N DIR\n";
    return 2;
  }
  const std::string kind = argv[1];
  const long n = std::strtol(argv[2], nullptr, 10);
  const std::string dir = argv[3];
  if (kind == "comments") Comments(n, dir);
  else if (kind == "labels") Labels(n, dir);
  else if (kind == "macros") Macros(n, dir);
  else if (kind == "calls") Calls(n, dir);
  else if (kind == "includes") Includes(n, dir);
  else if (kind == "entries") Entries(n, dir);
  else if (kind == "tabs") Tabs(n, dir);
  else {
    std::cerr << "gensource: unknown workload " << kind << "\n";
    return 2;
  }
  return 0;
}
