/*
 * Runs the assembler and the disassembler over data held in memory and gathers their results into
 * plain structs. For an assembly, the sources go into a buffer reader, the assembler writes its
 * outputs as files, and these are read back and deleted before the return. The results are copied
 * out before the words are decoded, because decoding needs the ROM extent and the labels. A
 * disassembly starts only when the type and size name a valid ROM.
 */
#include "wasm/webrun.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "dis/disassembler.h"
#include "image/symfile.h"
#include "platform/console.h"
#include "source/filereader.h"

namespace {

std::string ReadWhole(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A dot counts only after the last slash: `a.b/prog.asc` gives `a.b/prog`, and `a.b/prog` stays
// whole.
std::string Stem(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

}  // namespace

CWebRun RunWebAssembly(const CWebRequest& request, const volatile std::sig_atomic_t* runFlag) {
  // Names are joined to it by plain concatenation, so it must end in a slash: `/work` becomes
  // `/work/`, an empty one `/`.
  const std::string directory =
      request.directory.empty() || request.directory.back() != '/' ? request.directory + "/"
                                                                   : request.directory;
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  CBufferReader reader;
  for (const CWebSource& file : request.files) reader.Set(directory + file.name, file.text);

  CStringConsole console;
  CAssembler assembler(console, &reader, runFlag);
  CAssemblerOptions options = request.options;
  options.workingDirectory = request.directory;
  assembler.Assemble(request.mainName, options);
  const std::string base = directory + Stem(request.mainName);
  assembler.WriteOutputs(base);

  CWebRun run;
  run.status = assembler.Status();
  run.errorCount = assembler.ErrorCount();
  run.fatal = assembler.FatalNumber();
  run.rom = assembler.Rom();
  run.files = assembler.Files();
  run.diagnostics = assembler.Diagnostics();
  run.entryWords = assembler.EntryWords();
  run.labels = assembler.Labels();
  run.macros = assembler.Macros();
  run.places = assembler.Places();
  for (const CPlacedWord& placed : assembler.Words()) {
    // Targets are named as kavrell-dis names them where no label stands there.
    const CDecodedWord decoded = DecodeWord(placed.word, run.rom.vep1, [&](uint32_t address) {
      // The first label with the word's own bank and the target address gives the name.
      for (const CLabelSymbol& label : run.labels) {
        if (label.bank == placed.bank && static_cast<uint32_t>(label.address) == address) {
          return label.name;
        }
      }
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::string name = "L_";
      // Shifts of 8, 4 and 0 give three digits: address 0x1A3 becomes `L_1A3`.
      for (int shift = 8; shift >= 0; shift -= 4) name += kHex[(address >> shift) & 15];
      return name;
    });
    run.words.push_back({placed, decoded});
  }
  for (const EMessage extension : kOutputExtensions) {
    const std::string name = OutputName(base, extension);
    // Options can suppress an output, so a file that is not there is skipped.
    if (!std::filesystem::exists(name, ignored)) continue;
    const std::string dotted = name.substr(name.rfind('.') + 1);
    run.outputs.push_back({dotted, ReadWhole(name)});
  }
  // This must come after the files are read; outputs left behind could be taken for a later run's.
  DeleteGeneratedFiles(base);
  run.console = console.Text();
  return run;
}

CWebDisassembly DisassembleWebImage(const CWebImage& image) {
  CWebDisassembly out;
  if (!ValidRom(image.type, image.romSize)) {
    out.error = "VEP" + std::to_string(image.type) + " has no ROM of " +
                std::to_string(image.romSize) + " words";
    return out;
  }
  CSymFile sym;
  CDisOptions options;
  options.type = image.type;
  options.romSize = image.romSize;
  options.base = image.base;
  options.imageName = image.imageName;
  if (!image.sym.empty()) {
    // As kavrell-dis does: a damaged table is used up to the damage, and said so.
    sym = ReadSymFile(image.sym);
    if (!sym.error.empty()) {
      out.messages.push_back("the .sym file at offset " + std::to_string(sym.errorOffset) + ": " +
                             sym.error + "; the records before it are used");
    }
    // Only a pointer is stored, so `sym` is declared outside this block to outlive the Disassemble
    // call.
    options.sym = &sym;
  }
  const CDisResult result = Disassemble(image.s19, options);
  out.readable = result.readable;
  out.reassembles = result.reassembles;
  out.source = result.output;
  out.messages.insert(out.messages.end(), result.messages.begin(), result.messages.end());
  return out;
}
