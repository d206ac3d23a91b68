#include "driver/kavrell.h"

#include <memory>
#include <new>
#include <utility>

#include "driver/comlineparser.h"
#include "diagnostics/kavrellexception.h"
#include "diagnostics/messages.h"
#include "assembly/assembly.h"

namespace {

// The command line around one assembly: banner, usage, options; then the assembly and
// its files.
int RunCommandLine(int argc, const char* const* argv, CAssembler& assembler,
                   CConsole& console) {
  CComLineParser comLine;
  try {
    console.Write(BannerText() + "\n");
    if (argc == 1) {
      console.Write(UsageText());
      return kExitUsage;
    }
    assembler.SetStatus(kExitCommandLine);
    comLine.Parse(argc, argv);
    assembler.SetStatus(kExitAssembled);
    if (comLine.sourceName.empty()) {
      assembler.SetStatus(kExitCommandLine);
      Raise(kErrNoSourceFileName, true);
    }
  } catch (const CKavrellException& diagnostic) {
    assembler.ReportFatal(diagnostic.Number(), diagnostic.Extra());
    DeleteGeneratedFiles(comLine.fullBasePath);
    return assembler.Status();
  } catch (const std::bad_alloc&) {
    assembler.ReportFatal(kErrOutOfMemory, std::string());
    return assembler.Status();
  }
  assembler.DeleteEarlierOutputs(comLine.fullBasePath);
  assembler.Assemble(comLine.sourceName, comLine.AssemblyOptions());
  assembler.WriteOutputs(comLine.fullBasePath);
  return assembler.Status();
}

}  // namespace

int RunKavrell(int argc, const char* const* argv, CConsole& console,
               std::unique_ptr<CAssembler>* keep) {
  std::unique_ptr<CAssembler> assembler;
  try {
    assembler = std::make_unique<CAssembler>(console);
  } catch (...) {
    WriteFatalLine(console, kErrOutOfMemory);
    WriteFatalLine(console, kErrAssemblyStopped);
    return kExitStopped;
  }
  int status = 0;
  try {
    status = RunCommandLine(argc, argv, *assembler, console);
  } catch (...) {
    // The run's own handlers catch everything; only the report of a handler on the
    // command line can still fail, for want of memory.
    assembler->ReportFatal(kErrOutOfMemory, std::string());
    status = assembler->Status();
  }
  if (keep != nullptr) *keep = std::move(assembler);
  return status;
}
