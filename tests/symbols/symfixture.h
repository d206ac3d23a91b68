#pragma once

// Test support for the symbol table: an assembly over one real source file (so that
// reports carry its full path) and a program list filled by hand, line by line, with the
// placed words each line holds.

#include <memory>
#include <string>
#include <vector>

#include "assembly/assembly.h"
#include "program/microinstruction.h"
#include "platform/console.h"
#include "source/source.h"

namespace symtest {

// A format-4 GOTO word waiting for its target: bits 24..16 all ones.
inline constexpr uint32_t kPendingGoto = 0xC3FFFFFFu;

struct SymbolFixture {
  SymbolFixture() {
    assembly.source.sources.push_back(
        std::make_unique<CSource>(assembly.source, std::string(KAVRELL_TEST_DATA) + "/prog.asc"));
  }

  const std::string& FullPath() const { return assembly.source.sources[0]->fullPath; }

  // Appends the record of source line `line` holding one placed word per pending label
  // name in `pending` (an empty name: a word that waits for nothing). Returns its position.
  CListPosition AddLine(int32_t line, const std::vector<std::string>& pending = {}) {
    assembly.source.programList.AddLine("line " + std::to_string(line));
    assembly.source.programList.SetFileIndex(0);
    assembly.source.programList.SetLineNumber(line);
    for (const std::string& name : pending) {
      CMicroInstruction micro;
      micro.bank = 0;
      micro.address = static_cast<int32_t>(assembly.source.programList.GetCount());
      micro.word = name.empty() ? 0x301FFFFFu : kPendingGoto;
      micro.labelName = name;
      micro.sourceLine = line;
      micro.lineRecord = assembly.source.programList.GetTailPosition();
      assembly.source.programList.AddMicro(micro);
    }
    return assembly.source.programList.GetTailPosition();
  }

  CMicroInstruction Micro(CListPosition line, size_t index) const {
    return assembly.source.programList.GetAt(line).micros.at(index);
  }
  CErrorInfoList Errors(CListPosition line) const {
    return assembly.source.programList.GetAt(line).errors;
  }

  CStringConsole console;
  CAssembly assembly{console};
};

}  // namespace symtest
