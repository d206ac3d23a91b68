#pragma once

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/paths.h"
#include "program/programlist.h"
#include "source/filereader.h"
#include "source/lookups.h"

class CSource;

// The part of one assembly run that reading the source works on: where the files come
// from, the table of the sources read, the program list their lines go to, the console the
// reports go to and the flag that stops the run. The layers above the source are reached
// only through the two lookups the scanner uses while it expands macro calls.
//
// The lexer, the symbols and the microcode are handed this and the parts of their own;
// the whole assembly (assembly/assembly.h) holds one.
class CSourceContext {
 public:
  explicit CSourceContext(CConsole& console,
                          const volatile std::sig_atomic_t* runFlag = &g_kavrellRunFlag);
  ~CSourceContext();
  CSourceContext(const CSourceContext&) = delete;
  CSourceContext& operator=(const CSourceContext&) = delete;

  bool Interrupted() const { return *runFlag == 0; }
  // Frees the text of every source read so far.
  void ReleaseTexts();
  // The full path of a source or include name, against the working directory of the run.
  std::string FullPathOf(const std::string& name) const {
    return FullPath(name, workingDirectory);
  }

  CConsole& console;
  const volatile std::sig_atomic_t* runFlag;
  // Where source and include files are read from; the disk unless the caller sets another.
  const CFileReader* reader = &diskReader;
  // Relative source and include names are taken against this absolute directory; empty
  // means the process's current directory.
  std::string workingDirectory;
  // The full path of the main source, made once when the run starts: the reports about
  // the program as a whole name it, also when it could not be read.
  std::string mainPath;
  CDiskReader diskReader;

  // Set by the assembly to its keyword table and its symbol table.
  const CReservedWordLookup* reservedWords = nullptr;
  const CMacroLookup* macros = nullptr;

  CProgramList programList;
  std::vector<std::unique_ptr<CSource>> sources;  // index 0 is the main file
};
