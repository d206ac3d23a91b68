#include "kavrell/assembler.h"

#include <exception>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "assembly/assembly.h"
#include "diagnostics/kavrellexception.h"
#include "diagnostics/messages.h"
#include "generators/lstgenerator.h"
#include "generators/outputwriter.h"
#include "generators/srecordgenerator.h"
#include "generators/symgenerator.h"
#include "generators/tabgenerator.h"
#include "lexer/keywordtable.h"
#include "parser/parser.h"
#include "platform/paths.h"
#include "program/rom.h"
#include "source/source.h"

namespace {

// Enough for the records of the out-of-memory report and the unwinding after it.
constexpr size_t kMemoryReserve = 256 * 1024;

// Objects the run makes itself: running out of memory there is a diagnostic of its own,
// which goes through the diagnostic handler like any other.
template <typename T, typename... Args>
std::unique_ptr<T> Create(Args&&... args) {
  try {
    return std::make_unique<T>(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    Raise(kErrOutOfMemory, true);
  }
}

CListingSettings ListingSettings(const CAssemblerOptions& options) {
  return {options.pageLength, options.noTables};
}

}  // namespace

CAssembler::CAssembler(CConsole& console, const CFileReader* reader,
                       const volatile std::sig_atomic_t* runFlag)
    : assembly_(std::make_unique<CAssembly>(console, runFlag)),
      // Value-initialised, so that its pages are really taken, not only promised.
      memoryReserve_(std::make_unique<char[]>(kMemoryReserve)) {
  if (reader != nullptr) assembly_->source.reader = reader;
}

CAssembler::~CAssembler() = default;

EExitStatus CAssembler::Status() const { return assembly_->status; }
void CAssembler::SetStatus(EExitStatus status) { assembly_->status = status; }

void CAssembler::ReportFatal(uint32_t number, const std::string& extra) {
  if (number == kErrOutOfMemory) {
    ReportOutOfMemory();
    return;
  }
  // The first fatal diagnostic is the one that ended the run; a later one (a file that
  // could not be written after the pass stopped) keeps its record but not its place.
  if (fatal_ == 0) {
    fatal_ = number;
    fatalRecorded_ = !assembly_->source.programList.IsEmpty();
    fatalExtra_ = extra;
  }
  ReportException(*assembly_, CKavrellException(number, extra, true));
}

void CAssembler::Cleanup() {
  parser_.reset();
  assembly_->Cleanup();
}

void CAssembler::ReportOutOfMemory() noexcept {
  // Once is enough: with memory exhausted, each handler after the first would fail the
  // same way and say it again.
  if (outOfMemoryReported_) return;
  outOfMemoryReported_ = true;
  memoryReserve_.reset();
  const bool recorded = ::ReportOutOfMemory(*assembly_);
  if (fatal_ == 0) {
    fatal_ = kErrOutOfMemory;
    fatalExtra_.clear();
    fatalRecorded_ = recorded;
  }
}

void CAssembler::Abandon(EMessage number) {
  ReportFatal(number, "");
  abandoned_ = true;
}

// The entry table, the undefined labels and the indexes. After a fatal stop they run
// only below the error limit, so that the listing shows what they find.
void CAssembler::RunChecks(bool report) {
  CAssembly& assembly = *assembly_;
  const int reportFlag = report ? 1 : 0;
  errorTotal_ +=
      assembly.entries.BuildEntryTable(assembly.source, assembly.symbols, reportFlag);
  errorTotal_ += assembly.symbols.ReportUndefinedLabels(reportFlag);
  assembly.BuildRomIndex();
  assembly.BuildEntryIndex();
}

void CAssembler::Assemble(const std::string& sourceName, const CAssemblerOptions& options) {
  try {
    AssembleSteps(sourceName, options);
  } catch (...) {
    // Only a report in a handler, or a copy outside the guarded steps, can fail out here,
    // and only for want of memory.
    Abandon(kErrOutOfMemory);
  }
}

// One step of the run under the diagnostic handler: a diagnostic is reported and the run
// goes on to what follows the step; running out of memory or any other failure abandons
// the run. `releaseFirst` gives the run's memory back before the out-of-memory report.
template <typename Step>
CAssembler::Ended CAssembler::Guard(Step&& step, bool releaseFirst) {
  try {
    step();
    return Ended::kNormally;
  } catch (const CKavrellException& diagnostic) {
    ReportFatal(diagnostic.Number(), diagnostic.Extra());
    return Ended::kReported;
  } catch (const std::bad_alloc&) {
    if (releaseFirst) Cleanup();
    Abandon(kErrOutOfMemory);
  } catch (...) {
    Cleanup();
    Abandon(kErrUnexpected);
  }
  return Ended::kAbandoned;
}

void CAssembler::AssembleSteps(const std::string& sourceName,
                               const CAssemblerOptions& options) {
  CAssembly& assembly = *assembly_;
  options_ = options;
  assembly.source.workingDirectory = options.workingDirectory;
  assembly.recordPlaces = options.places;
  const Ended pass = Guard(
      [&] {
        assembly.allocator.Initialize();
        assembly.entries.Clear();
        assembly.source.mainPath = assembly.source.FullPathOf(sourceName);
        parser_ = Create<CParser>(assembly, sourceName, options.PassErrorLimit());
        parser_->Parse();
        parser_->ReleaseTexts();
        errorTotal_ = parser_->ErrorCount();
        RunChecks(true);
        passComplete_ = true;
        if (errorTotal_ != 0 && assembly.status != kExitStopped) {
          assembly.status = kExitAssembledWithErrors;
        }
      },
      false);
  if (pass != Ended::kReported) return;
  // The pass was cut short.
  Guard(
      [&] {
        if (parser_) errorTotal_ = parser_->ErrorCount();
        RunChecks(options.ChecksReportAfter(errorTotal_));
      },
      true);
}

void CAssembler::DeleteEarlierOutputs(const std::string& fullBasePath) {
  DeleteGeneratedFiles(fullBasePath, &earlier_);
}

void CAssembler::WriteOutputs(const std::string& fullBasePath) {
  try {
    WriteOutputSteps(fullBasePath);
  } catch (...) {
    // As in Assemble: a report or a name that could not be built.
    Abandon(kErrOutOfMemory);
  }
  // An old output that the new one did not take is deleted now, as if at the start.
  earlier_.Remove();
}

void CAssembler::WriteOutputSteps(const std::string& fullBasePath) {
  CAssembly& assembly = *assembly_;
  if (abandoned_) return;
  // No output of an earlier run survives this one, whichever files it writes; one that
  // cannot be deleted would look like this run's own, so the run says so and fails.
  const std::string kept = RemoveGeneratedFiles(fullBasePath);
  // The listing goes beside the images when they include the tables: the S-record file
  // alone is a few kilobytes, too little to gain from a thread.
  const bool tablesDue = kept.empty() && passComplete_ && fatal_ == 0 && errorTotal_ == 0 &&
                         !options_.noTables;
  const bool listingDue = !options_.noList && !assembly.source.programList.IsEmpty();
  CListingAhead ahead;
  // Built without threads, the listing is written after the images, in turn.
  if (KAVRELL_THREADS && tablesDue && listingDue) {
    ahead.Start(assembly, ListingSettings(options_), OutputName(fullBasePath, kMsgExtLst),
                &earlier_.listing);
  }
  const Ended images = Guard(
      [&] {
        try {
          if (!kept.empty()) Raise(kErrCannotWriteFile, kept, true);
          if (!passComplete_ || fatal_ != 0 || errorTotal_ != 0) return;
          if (!options_.noSrec) {
            auto generator = Create<CSRecordGenerator>(assembly);
            generator->SetWidth(options_.srecWidth);
            generator->SetType(options_.srecType);
            generator->SetBase(options_.srecBase);
            RunGenerator(*generator, OutputName(fullBasePath, kMsgExtS19));
          }
          if (!options_.noTables) {
            auto symGenerator = Create<CSymGenerator>(assembly);
            RunGenerator(*symGenerator, OutputName(fullBasePath, kMsgExtSym), &earlier_.symbols);
            auto tabGenerator = Create<CTabGenerator>(assembly);
            RunGenerator(*tabGenerator, OutputName(fullBasePath, kMsgExtTab));
          }
        } catch (...) {
          // Before the handler: its report is a line the listing must show, and it may
          // release the assembly the listing reads.
          ahead.Discard();
          throw;
        }
      },
      false);
  if (images == Ended::kAbandoned) return;
  if (images == Ended::kReported) DeleteGeneratedFiles(fullBasePath);
  const Ended listing = Guard(
      [&] {
        if (!listingDue) return;
        if (ahead.Started()) {
          ahead.Finish();
          return;
        }
        assembly.BuildRomIndex();
        assembly.BuildEntryIndex();
        auto generator = Create<CLstGenerator>(assembly);
        ConfigureListing(*generator, ListingSettings(options_));
        RunGenerator(*generator, OutputName(fullBasePath, kMsgExtLst), &earlier_.listing);
      },
      true);
  if (listing == Ended::kReported) DeleteGeneratedFiles(fullBasePath);
}

std::vector<CDiagnostic> CAssembler::Diagnostics() const {
  std::vector<CDiagnostic> out;
  // The diagnostics of the lines in line order, read off their own table: few lines have
  // any, and a walk over every line would cost the whole program.
  const CProgramList& list = assembly_->source.programList;
  const std::span<const CErrorInfo> errors = list.AllErrors();
  const std::span<const CListPosition> lines = list.ErrorLines();
  for (size_t i = 0; i < errors.size(); ++i) {
    const CErrorInfo& error = errors[i];
    CDiagnostic d;
    d.number = static_cast<uint32_t>(error.number);
    d.kind = error.fatal ? CDiagnostic::Kind::kFatal
             : error.IsWarning() ? CDiagnostic::Kind::kWarning
                                 : CDiagnostic::Kind::kError;
    d.fileIndex = list.FileIndexAt(lines[i]);
    d.line = list.LineNumberAt(lines[i]);
    d.column = error.column;
    if (error.fatal) {
      d.text = error.text;
    } else {
      d.text = MessageText(d.number);
      d.extra = error.text;
    }
    out.push_back(std::move(d));
  }
  // The warnings about the entry table as a whole name the main file and no line.
  for (const EMessage number : assembly_->entries.TableWarnings()) {
    CDiagnostic d;
    d.number = number;
    d.kind = CDiagnostic::Kind::kWarning;
    d.fileIndex = 0;
    d.text = MessageText(number);
    out.push_back(std::move(d));
  }
  // A fatal diagnostic before the first line was read has no line to be recorded on.
  if (fatal_ != 0 && !fatalRecorded_) {
    CDiagnostic d;
    d.number = fatal_;
    d.kind = CDiagnostic::Kind::kFatal;
    d.text = MessageText(fatal_);
    if (!fatalExtra_.empty()) d.text += " " + fatalExtra_;
    d.extra = fatalExtra_;
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<CSourceFileInfo> CAssembler::Files() const {
  std::vector<CSourceFileInfo> out;
  out.reserve(assembly_->source.sources.size());
  for (const auto& source : assembly_->source.sources) {
    if (!source) continue;
    out.push_back({source->nameAsWritten, source->fullPath, source->parentIndex});
  }
  return out;
}

std::vector<CSourceLineInfo> CAssembler::Lines() const {
  std::vector<CSourceLineInfo> out;
  out.reserve(assembly_->source.programList.GetCount());
  for (const CLineRecord& line : assembly_->source.programList) {
    out.push_back({line.fileIndex, line.lineNumber, line.includeLevel, line.text});
  }
  return out;
}

std::vector<CPlacedWord> CAssembler::Words() const {
  std::vector<CPlacedWord> out;
  const CProgramList& list = assembly_->source.programList;
  const std::span<const CMicroInstruction> words = list.AllWords();
  const std::span<const CListPosition> lines = list.WordLines();
  out.reserve(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    const CMicroInstruction& micro = words[i];
    CPlacedWord w;
    w.romAddress = RomAddress(static_cast<uint32_t>(micro.bank),
                              static_cast<uint32_t>(micro.address));
    w.bank = static_cast<int32_t>(BankOfRom(w.romAddress));
    w.address = static_cast<int32_t>(AddressInBank(w.romAddress));
    w.word = micro.word;
    w.fileIndex = list.FileIndexAt(lines[i]);
    w.firstLine = micro.sourceLine;
    w.lastLine = list.LineNumberAt(lines[i]);
    out.push_back(w);
  }
  return out;
}

std::vector<CEntryWordInfo> CAssembler::EntryWords() const {
  std::vector<CEntryWordInfo> out;
  for (const CEntryPoint& entry : assembly_->entries.FinalTable()) {
    const uint32_t rom =
        RomAddress(static_cast<uint32_t>(entry.bank), static_cast<uint32_t>(entry.address));
    out.push_back({rom, entry.word, entry.evenName, entry.oddName});
  }
  return out;
}

CRomExtent CAssembler::Rom() const {
  const auto& allocator = assembly_->allocator;
  return {allocator.IsVep1(), allocator.LowestAddress(), allocator.Limit()};
}

std::vector<CLabelSymbol> CAssembler::Labels() const {
  std::vector<CLabelSymbol> out;
  for (const CLabelInfo& info : assembly_->symbols.GetLabelInfoList()) {
    // The key is the bank digit followed by the name.
    out.push_back({std::string(info.name.substr(1)), info.bank, info.address});
  }
  return out;
}

std::vector<CMacroSymbol> CAssembler::Macros() const {
  std::vector<CMacroSymbol> out;
  for (const CMacroInfo& info : assembly_->symbols.GetMacroInfoList()) {
    out.push_back({std::string(info.name), std::string(info.body)});
  }
  return out;
}

std::vector<CSourcePlace> CAssembler::Places() const {
  std::vector<CSourcePlace> out;
  const CProgramList& list = assembly_->source.programList;
  out.reserve(assembly_->places.size());
  for (const CSymbolPlace& place : assembly_->places) {
    if (place.record >= list.GetCount()) continue;
    const CLineRecord& line = list.GetAt(place.record);
    out.push_back({place.kind, place.name, place.bank, line.fileIndex, line.lineNumber,
                   place.column, place.target});
  }
  return out;
}

std::vector<CDeclaredEntry> CAssembler::DeclaredEntries() const {
  std::vector<CDeclaredEntry> out;
  const CProgramList& list = assembly_->source.programList;
  for (const CEntryPoint& entry : assembly_->entries.DeclaredEntries()) {
    CDeclaredEntry d;
    d.romAddress = static_cast<uint32_t>(entry.address) & (kRomWords - 1);
    d.half = entry.half;
    d.halfWord = entry.word & 0xFFFFu;
    d.name = entry.half == 0 ? entry.evenName : entry.oddName;
    d.overlapped = entry.overlapped;
    d.startLabel = entry.startLabel;
    d.opensDeclaration = entry.refLine != kNoPosition;
    if (d.opensDeclaration && entry.refLine < list.GetCount()) {
      const CLineRecord& record = list.GetAt(entry.refLine);
      d.fileIndex = record.fileIndex;
      d.line = record.lineNumber;
    }
    out.push_back(std::move(d));
  }
  return out;
}

EVepType CAssembler::VepType() const { return assembly_->allocator.Type(); }

std::vector<std::string_view> CAssembler::ReservedWords() { return CKeywordTable::Words(); }

std::vector<std::pair<uint32_t, uint16_t>> CAssembler::EntryConditions() {
  CRomPlacer allocator;
  const CEntryTable entries(allocator);
  const CMapDWordToWord& map = entries.ConditionMap();
  return {map.begin(), map.end()};
}
