#pragma once

// The page's two jobs, over the assembly API and the disassembler: one assembly of sources
// held in memory, with everything the pictures and the editor show; and an image read back
// into a source. Plain values in, plain values out: the bindings (main.cpp) only convert.

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "kavrell/assembler.h"
#include "microcode/formatdecoder.h"

struct CWebSource {
  std::string name;  // relative to the directory, as %INCLUDE names it
  std::string text;
};

struct CWebRequest {
  // Where the sources seem to lie: the full paths the tables record start here, so a run
  // given the command line's directory writes its very bytes.
  std::string directory = "/work";
  std::string mainName;  // one of the files, with its extension
  std::vector<CWebSource> files;
  CAssemblerOptions options;
};

struct CWebWord {
  CPlacedWord placed;
  CDecodedWord decoded;
};

struct CWebOutput {
  std::string extension;  // "s19", "lst", "sym", "tab"
  std::string bytes;
};

struct CWebRun {
  int32_t status = 0;
  int32_t errorCount = 0;
  uint32_t fatal = 0;
  std::string console;
  CRomExtent rom;
  std::vector<CSourceFileInfo> files;
  std::vector<CDiagnostic> diagnostics;
  std::vector<CWebWord> words;
  std::vector<CEntryWordInfo> entryWords;
  std::vector<CLabelSymbol> labels;
  std::vector<CMacroSymbol> macros;
  std::vector<CSourcePlace> places;
  std::vector<CWebOutput> outputs;  // the files the run wrote, in the order of the extensions
};

// One run, as the command line makes it in `directory`: assembles, writes the outputs to
// the module's own file system, reads them back and removes them. It stops early when
// *runFlag becomes 0.
CWebRun RunWebAssembly(const CWebRequest& request, const volatile std::sig_atomic_t* runFlag);

struct CWebImage {
  std::string s19;
  std::string sym;  // empty when none was given
  int type = 3;     // 1, 2 or 3
  uint32_t romSize = 2048;
  uint32_t base = 0;
  std::string imageName = "image.s19";
};

struct CWebDisassembly {
  bool readable = false;
  bool reassembles = false;
  std::string source;  // what kavrell-dis writes for the same image and options
  std::vector<std::string> messages;
  std::string error;   // the type and size are no ROM
};

CWebDisassembly DisassembleWebImage(const CWebImage& image);
