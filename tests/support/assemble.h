#pragma once

// "Assemble this": runs a source text through the assembly API (no output files) in a
// temporary directory of its own and gives the results in a form tests can compare: words
// by ROM address and diagnostics as (number, line, column).

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "assembly/assembly.h"
#include "diagnostics/kavrellexception.h"
#include "kavrell/assembler.h"
#include "parser/parser.h"
#include "platform/console.h"
#include "support/tempdir.h"

namespace support {

// WordAt's answer for a ROM slot that holds no placed word; no 32-bit word equals it.
inline constexpr uint64_t kNoWord = 0x100000000ull;

// One diagnostic as the program list keeps it: message number, the line number of the
// source-line record it hangs on, and its column.
struct Diagnostic {
  int32_t number = -1;
  int32_t line = -1;
  int32_t column = -1;
  bool operator==(const Diagnostic&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Diagnostic& d) {
  return out << "{" << d.number << ", line " << d.line << ", col " << d.column << "}";
}

struct Assembled {
  Assembled() = default;
  Assembled(const Assembled&) = delete;
  Assembled& operator=(const Assembled&) = delete;
  // The assembler goes before the directory its files are in.
  ~Assembled() { assembler.reset(); }

  CTempDir temp{"kavrell_parser"};
  CStringConsole console;  // the assembly refers to it: an Assembled never moves
  std::unique_ptr<CAssembler> assembler;
  CAssembly* assembly = nullptr;  // the assembler's model
  std::string dir;       // the temporary directory the files were written to
  std::string mainPath;  // full path of prog.asc
  int parserErrors = 0;  // the parser's count
  int errors = 0;        // the driver's total: parser + entry table + undefined labels
  uint32_t fatal = 0;    // number of the fatal diagnostic that ended the pass, or 0

  // The word placed at ROM address bank * 512 + address (the last one placed there), or
  // kNoWord.
  uint64_t WordAt(uint32_t romAddress) const {
    const auto& index = assembly->romIndex;
    if (romAddress >= index.size() || index[romAddress] == nullptr) return kNoWord;
    return index[romAddress]->word;
  }

  // Every placed word in program order: (ROM address, word).
  std::vector<std::pair<uint32_t, uint32_t>> Placed() const {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const CLineRecord& line : assembly->source.programList) {
      for (const CMicroInstruction& micro : line.micros) {
        out.emplace_back(static_cast<uint32_t>((micro.bank & 3) * 512 + (micro.address & 511)),
                         micro.word);
      }
    }
    return out;
  }

  // Every error and warning record in program-list order; the fatal diagnostic that ended
  // the run (and its "Assembly stopped") is `fatal`, not one of them.
  std::vector<Diagnostic> ErrorsOf() const {
    std::vector<Diagnostic> out;
    for (const CLineRecord& line : assembly->source.programList) {
      for (const CErrorInfo& error : line.errors) {
        if (error.fatal) continue;
        out.push_back({error.number, line.lineNumber, error.column});
      }
    }
    return out;
  }

  // Only the message numbers, in order.
  std::vector<int32_t> Numbers() const {
    std::vector<int32_t> out;
    for (const Diagnostic& d : ErrorsOf()) out.push_back(d.number);
    return out;
  }

  const std::string& ConsoleText() const { return console.Text(); }
};

namespace detail {

inline std::string Substitute(std::string text, const std::string& dir) {
  const std::string key = "{DIR}";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    text.replace(at, key.size(), dir);
    at += dir.size();
  }
  return text;
}

}  // namespace detail

// Assembles `source` as prog.asc in a fresh temporary directory. `files` are written
// beside it (name -> content); in every text "{DIR}" stands for that directory, so an
// include can name '{DIR}/inc.asc'. maxErrors is the parser's error limit (0 = /HALT).
inline std::unique_ptr<Assembled> Assemble(const std::string& source,
                                           const std::map<std::string, std::string>& files,
                                           int maxErrors = 100) {
  auto result = std::make_unique<Assembled>();
  result->dir = result->temp.Path();
  result->mainPath = result->dir + "/prog.asc";
  result->temp.Write("prog.asc", detail::Substitute(source, result->dir));
  for (const auto& [name, content] : files) {
    result->temp.Write(name, detail::Substitute(content, result->dir));
  }

  result->assembler = std::make_unique<CAssembler>(result->console);
  CAssemblerOptions options;
  options.maxErrors = static_cast<uint32_t>(maxErrors);
  options.halt = maxErrors == 0;
  result->assembler->Assemble(result->mainPath, options);
  result->assembly = &result->assembler->Context();
  if (const CParser* parser = result->assembler->Parser()) {
    result->parserErrors = parser->ErrorCount();
  }
  result->errors = result->assembler->ErrorCount();
  result->fatal = result->assembler->FatalNumber();
  return result;
}

inline std::unique_ptr<Assembled> Assemble(const std::string& source, int maxErrors = 100) {
  return Assemble(source, {}, maxErrors);
}

}  // namespace support

// The parser tests' own namespace sees the helpers unqualified.
namespace parsertest {
using namespace support;
}  // namespace parsertest
