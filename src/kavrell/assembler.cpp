#include "kavrell/assembler.h"

#include <exception>
#include <future>
#include <memory>
#include <new>
#include <utility>

#include "assembly/assembly.h"
#include "diagnostics/kavrellexception.h"
#include "diagnostics/messages.h"
#include "generators/lstgenerator.h"
#include "generators/srecordgenerator.h"
#include "generators/symgenerator.h"
#include "generators/tabgenerator.h"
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

void RunGenerator(CGenerator& generator, const std::string& fileName) {
  generator.Open(fileName);
  generator.Generate();
  generator.Close();
}

}  // namespace

std::string OutputName(const std::string& base, uint32_t extension) {
  return base + "." + MessageText(extension);
}

void DeleteGeneratedFiles(const std::string& base) {
  if (base.empty()) return;
  for (const EMessage extension : kOutputExtensions) {
    DeleteFileQuietly(OutputName(base, extension));
  }
}

std::string RemoveGeneratedFiles(const std::string& base) {
  std::string kept;
  if (base.empty()) return kept;
  for (const EMessage extension : kOutputExtensions) {
    const std::string name = OutputName(base, extension);
    if (!DeleteFile(name) && kept.empty() && extension != kMsgExtLst) kept = name;
  }
  return kept;
}

CAssembler::CAssembler(CConsole& console, const CFileReader* reader,
                       const volatile std::sig_atomic_t* runFlag)
    : assembly_(std::make_unique<CAssembly>(console, runFlag)),
      // Value-initialised, so that its pages are really taken, not only promised.
      memoryReserve_(std::make_unique<char[]>(kMemoryReserve)) {
  if (reader != nullptr) assembly_->reader = reader;
}

CAssembler::~CAssembler() = default;

int32_t CAssembler::Status() const { return assembly_->status; }
void CAssembler::SetStatus(int32_t status) { assembly_->status = status; }

void CAssembler::ReportFatal(uint32_t number, const std::string& extra) {
  if (number == kErrOutOfMemory) {
    ReportOutOfMemory();
    return;
  }
  // The first fatal diagnostic is the one that ended the run; a later one (a file that
  // could not be written after the pass stopped) keeps its record but not its place.
  if (fatal_ == 0) {
    fatal_ = number;
    fatalRecorded_ = !assembly_->programList.IsEmpty();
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
void CAssembler::RunChecks(int report) {
  CAssembly& assembly = *assembly_;
  errorTotal_ += assembly.allocator.Entries().BuildEntryTable(assembly, assembly.symbols, report);
  errorTotal_ += assembly.symbols.ReportUndefinedLabels(report);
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
  assembly.workingDirectory = options.workingDirectory;
  assembly.recordPlaces = options.places;
  const Ended pass = Guard(
      [&] {
        assembly.allocator.Initialize();
        assembly.allocator.SetFileName(assembly.FullPathOf(sourceName));
        assembly.allocator.SetNoList(options.noList);
        const auto maxErrors = static_cast<int32_t>(options.halt ? 0 : options.maxErrors);
        parser_ = Create<CParser>(assembly, sourceName, maxErrors);
        parser_->Parse();
        parser_->ReleaseTexts();
        errorTotal_ = parser_->ErrorCount();
        RunChecks(1);
        passComplete_ = true;
        if (errorTotal_ != 0 && assembly.status != 3) assembly.status = 5;
      },
      false);
  if (pass != Ended::kReported) return;
  // The pass was cut short.
  Guard(
      [&] {
        if (parser_) errorTotal_ = parser_->ErrorCount();
        RunChecks(errorTotal_ < static_cast<int64_t>(options.maxErrors) ? 1 : 0);
      },
      true);
}

void CAssembler::WriteOutputs(const std::string& fullBasePath) {
  try {
    WriteOutputSteps(fullBasePath);
  } catch (...) {
    // As in Assemble: a report or a name that could not be built.
    Abandon(kErrOutOfMemory);
  }
}

namespace {

void ConfigureListing(CLstGenerator& generator, const CAssemblerOptions& options) {
  generator.SetPageLength(static_cast<int32_t>(options.pageLength));
  generator.SetNoTables(options.noTables);
}

// The listing written on a thread of its own while the images are written: it reads the
// finished assembly and nothing else, and everything it reads is settled before it starts
// (the indexes, the macro snapshot, the sorted diagnostics) or handed to it when ready
// (the label snapshot, which is taken here meanwhile, and its order by name, sorted on
// threads of its own). It goes in place under its name only when the images were written
// without a diagnostic, since a diagnostic there would be one of the lines the listing
// shows; otherwise it is thrown away and written again.
class CListingAhead {
 public:
  CListingAhead() = default;
  CListingAhead(const CListingAhead&) = delete;
  CListingAhead& operator=(const CListingAhead&) = delete;
  ~CListingAhead() { Discard(); }

  // Starts it, for a run whose tables are due, or leaves it unstarted when anything on
  // the way fails: the listing is then written after the images as ever, and meets the
  // failure there.
  void Start(CAssembly& assembly, const CAssemblerOptions& options, std::string name) {
    try {
      assembly.BuildRomIndex();
      assembly.BuildEntryIndex();
      assembly.symbols.GetMacroInfoList();
      assembly.programList.AllErrors();
      auto generator = std::make_unique<CLstGenerator>(assembly);
      ConfigureListing(*generator, options);
      generator->SetLabelTable(labels_.get_future());
      CLstGenerator* writer = generator.get();
      done_ = std::async(std::launch::async, [writer, name = std::move(name)] {
        writer->Open(name);
        writer->Generate();
      });
      generator_ = std::move(generator);
    } catch (...) {
      done_ = {};
      return;
    }
    // What happens to the labels from here on reaches the listing through labels_.
    const auto sort = [](const CLabelInfoList& snapshot,
                         std::promise<CLstGenerator::CLabelTable>& labels) {
      try {
        labels.set_value(CLstGenerator::SortLabels(snapshot));
      } catch (...) {
        labels.set_exception(std::current_exception());
      }
    };
    try {
      // The snapshot here: the other outputs read it too.
      const CLabelInfoList& snapshot = assembly.symbols.GetLabelInfoList();
      try {
        sorting_ = std::async(std::launch::async, sort, std::cref(snapshot), std::ref(labels_));
      } catch (const std::system_error&) {
        sort(snapshot, labels_);  // no thread to be had: in turn, here
      }
    } catch (...) {
      labels_.set_exception(std::current_exception());
    }
  }
  bool Started() const { return generator_ != nullptr; }
  // Waits for it and puts it in place; raises what writing it raised.
  void Finish() {
    std::future<void> done = std::move(done_);
    std::unique_ptr<CLstGenerator> generator = std::move(generator_);
    // Both are over before anything is raised: the handler may release what they read.
    done.wait();
    if (sorting_.valid()) sorting_.wait();
    done.get();
    generator->Close();
  }
  // Waits for it and removes what it wrote.
  void Discard() noexcept {
    if (done_.valid()) done_.wait();
    done_ = {};
    if (sorting_.valid()) sorting_.wait();
    sorting_ = {};
    generator_.reset();
  }

 private:
  std::unique_ptr<CLstGenerator> generator_;
  std::future<void> done_;
  std::promise<CLstGenerator::CLabelTable> labels_;
  std::future<void> sorting_;
};

}  // namespace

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
  const bool listingDue = !options_.noList && !assembly.programList.IsEmpty();
  CListingAhead ahead;
  // Built without threads, the listing is written after the images, in turn.
  if (KAVRELL_THREADS && tablesDue && listingDue) {
    ahead.Start(assembly, options_, OutputName(fullBasePath, kMsgExtLst));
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
            RunGenerator(*symGenerator, OutputName(fullBasePath, kMsgExtSym));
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
        ConfigureListing(*generator, options_);
        RunGenerator(*generator, OutputName(fullBasePath, kMsgExtLst));
      },
      true);
  if (listing == Ended::kReported) DeleteGeneratedFiles(fullBasePath);
}

std::vector<CDiagnostic> CAssembler::Diagnostics() const {
  std::vector<CDiagnostic> out;
  for (const CInnerFormat& line : assembly_->programList) {
    for (const CErrorInfo& error : line.errors) {
      CDiagnostic d;
      d.number = static_cast<uint32_t>(error.number);
      d.kind = error.fatal ? CDiagnostic::Kind::kFatal
               : error.IsWarning() ? CDiagnostic::Kind::kWarning
                                   : CDiagnostic::Kind::kError;
      d.fileIndex = line.fileIndex;
      d.line = line.lineNumber;
      d.column = error.column;
      if (error.fatal) {
        d.text = error.text;
      } else {
        d.text = MessageText(d.number);
        d.extra = error.text;
      }
      out.push_back(std::move(d));
    }
  }
  // The warnings about the entry table as a whole name the main file and no line.
  for (const EMessage number : assembly_->allocator.Entries().TableWarnings()) {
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
  out.reserve(assembly_->sources.size());
  for (const auto& source : assembly_->sources) {
    if (!source) continue;
    out.push_back({source->nameAsWritten, source->fullPath, source->parentIndex});
  }
  return out;
}

std::vector<CSourceLineInfo> CAssembler::Lines() const {
  std::vector<CSourceLineInfo> out;
  out.reserve(assembly_->programList.GetCount());
  for (const CInnerFormat& line : assembly_->programList) {
    out.push_back({line.fileIndex, line.lineNumber, line.includeLevel, line.text});
  }
  return out;
}

std::vector<CPlacedWord> CAssembler::Words() const {
  std::vector<CPlacedWord> out;
  const CInnerFormatList& list = assembly_->programList;
  for (const CInnerFormat& line : list) {
    for (const CMicroInstruction& micro : line.micros) {
      CPlacedWord w;
      w.romAddress = RomAddress(static_cast<uint32_t>(micro.bank),
                                static_cast<uint32_t>(micro.address));
      w.bank = static_cast<int32_t>(BankOfRom(w.romAddress));
      w.address = static_cast<int32_t>(AddressInBank(w.romAddress));
      w.word = micro.word;
      w.fileIndex = line.fileIndex;
      w.firstLine = micro.sourceLine;
      w.lastLine = line.lineNumber;
      out.push_back(w);
    }
  }
  return out;
}

std::vector<CEntryWordInfo> CAssembler::EntryWords() const {
  std::vector<CEntryWordInfo> out;
  for (const CEntryPoint& entry : assembly_->allocator.Entries().FinalTable()) {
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
  const CInnerFormatList& list = assembly_->programList;
  out.reserve(assembly_->places.size());
  for (const CSymbolPlace& place : assembly_->places) {
    if (place.record >= list.GetCount()) continue;
    const CInnerFormat& line = list.GetAt(place.record);
    out.push_back({place.kind, place.name, place.bank, line.fileIndex, line.lineNumber,
                   place.column, place.target});
  }
  return out;
}
