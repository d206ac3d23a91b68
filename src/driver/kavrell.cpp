#include "driver/kavrell.h"

#include <exception>
#include <memory>
#include <new>

#include "driver/assembly.h"
#include "driver/comlineparser.h"
#include "driver/kavrellexception.h"
#include "driver/messages.h"
#include "driver/report.h"
#include "generators/lstgenerator.h"
#include "generators/srecordgenerator.h"
#include "generators/symgenerator.h"
#include "generators/tabgenerator.h"
#include "parser/parser.h"
#include "platform/paths.h"

namespace {

// The output files of a run, in the order they are deleted.
constexpr uint32_t kOutputExtensions[] = {kMsgExtS19, kMsgExtSym, kMsgExtTab, kMsgExtLst};

std::string OutputName(const std::string& base, uint32_t extension) {
  return base + "." + MessageText(extension);
}

// Objects the driver makes itself: running out of memory there is a diagnostic of its
// own, which goes through the diagnostic handler like any other.
template <typename T, typename... Args>
std::unique_ptr<T> Create(Args&&... args) {
  try {
    return std::make_unique<T>(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    Raise(202, true);
  }
}

void RunGenerator(CGenerator& generator, const std::string& fileName) {
  generator.Open(fileName);
  generator.Generate();
  generator.Close();
}

class CDriver {
 public:
  CDriver(int argc, const char* const* argv, CConsole& console)
      : argc_(argc), argv_(argv), assembly_(console) {}

  int Run();

 private:
  // Returns false when the run ends with the usage text.
  bool FirstPhase();
  void SecondPhase();
  void ReportPlatformFailure(uint32_t number);

  int argc_;
  const char* const* argv_;
  CComLineParser comLine_;
  CAssembly assembly_;
  std::unique_ptr<CSRecordGenerator> srecGenerator_;
  std::unique_ptr<CSymGenerator> symGenerator_;
  std::unique_ptr<CTabGenerator> tabGenerator_;
  std::unique_ptr<CLstGenerator> lstGenerator_;
  int32_t errorTotal_ = 0;
  bool firstPhaseComplete_ = false;
  bool abandoned_ = false;
};

void CDriver::ReportPlatformFailure(uint32_t number) {
  ReportException(assembly_, CKavrellException(number, true));
  abandoned_ = true;
}

bool CDriver::FirstPhase() {
  try {
    assembly_.allocator.Initialize();
    assembly_.console.Write(BannerText() + "\n");
    if (argc_ == 1) {
      assembly_.console.Write(UsageText());
      assembly_.status = 2;
      return false;
    }
    assembly_.status = 1;
    comLine_.Parse(argc_, argv_);
    assembly_.allocator.SetFileName(comLine_.fullSourcePath);
    assembly_.allocator.SetNoList(comLine_.noList != 0);
    assembly_.status = 0;
    if (comLine_.sourceName.empty()) {
      assembly_.status = 1;
      Raise(300, true);
    }
    DeleteGeneratedFiles(comLine_.fullBasePath);
    const auto maxErrors = static_cast<int32_t>(comLine_.halt ? 0 : comLine_.maxErrors);
    assembly_.parser = Create<CParser>(assembly_, comLine_.sourceName, maxErrors);
    assembly_.parser->Parse();
    assembly_.parser->ReleaseTexts();
    errorTotal_ = assembly_.parser->ErrorCount();
    errorTotal_ += assembly_.allocator.Entries().BuildEntryTable(assembly_, 1);
    errorTotal_ += assembly_.symbols.ReportUndefinedLabels(1);
    assembly_.BuildRomIndex();
    assembly_.BuildEntryIndex();
    firstPhaseComplete_ = true;
    if (errorTotal_ != 0) {
      if (assembly_.status != 3) assembly_.status = 5;
    } else {
      if (!comLine_.noSrec) {
        srecGenerator_ = Create<CSRecordGenerator>(assembly_);
        srecGenerator_->SetWidth(comLine_.srecWidth);
        srecGenerator_->SetType(comLine_.srecType);
        srecGenerator_->SetBase(comLine_.srecBase);
        RunGenerator(*srecGenerator_, OutputName(comLine_.fullBasePath, kMsgExtS19));
      }
      if (!comLine_.noTables) {
        symGenerator_ = Create<CSymGenerator>(assembly_);
        RunGenerator(*symGenerator_, OutputName(comLine_.fullBasePath, kMsgExtSym));
        tabGenerator_ = Create<CTabGenerator>(assembly_);
        RunGenerator(*tabGenerator_, OutputName(comLine_.fullBasePath, kMsgExtTab));
      }
    }
  } catch (const CKavrellException& diagnostic) {
    ReportException(assembly_, diagnostic);
    DeleteGeneratedFiles(comLine_.fullBasePath);
  } catch (const std::bad_alloc&) {
    ReportPlatformFailure(202);
  } catch (...) {
    assembly_.Cleanup();
    ReportPlatformFailure(400);
  }
  return true;
}

void CDriver::SecondPhase() {
  try {
    if (!firstPhaseComplete_) {
      // The pass was cut short: the label checks still run so that the listing shows
      // what they find, but only while the error limit has not been reached.
      int32_t errors = errorTotal_;
      if (errors == 0 && assembly_.parser) errors = assembly_.parser->ErrorCount();
      const int report = errors < static_cast<int64_t>(comLine_.maxErrors) ? 1 : 0;
      assembly_.allocator.Entries().BuildEntryTable(assembly_, report);
      assembly_.symbols.ReportUndefinedLabels(report);
      assembly_.BuildRomIndex();
      assembly_.BuildEntryIndex();
    }
    if (!comLine_.noList && !assembly_.programList.IsEmpty()) {
      assembly_.BuildRomIndex();
      assembly_.BuildEntryIndex();
      lstGenerator_ = Create<CLstGenerator>(assembly_);
      lstGenerator_->SetPageLength(static_cast<int32_t>(comLine_.pageLength));
      lstGenerator_->SetNoTables(comLine_.noTables != 0);
      RunGenerator(*lstGenerator_, OutputName(comLine_.fullBasePath, kMsgExtLst));
    }
  } catch (const CKavrellException& diagnostic) {
    ReportException(assembly_, diagnostic);
    DeleteGeneratedFiles(comLine_.fullBasePath);
  } catch (const std::bad_alloc&) {
    assembly_.Cleanup();
    ReportPlatformFailure(202);
  } catch (...) {
    assembly_.Cleanup();
    ReportPlatformFailure(400);
  }
}

int CDriver::Run() {
  if (FirstPhase() && !abandoned_) SecondPhase();
  srecGenerator_.reset();
  symGenerator_.reset();
  tabGenerator_.reset();
  lstGenerator_.reset();
  assembly_.Cleanup();
  return assembly_.status;
}

}  // namespace

void DeleteGeneratedFiles(const std::string& base) {
  if (base.empty()) return;
  for (uint32_t extension : kOutputExtensions) {
    DeleteFileQuietly(OutputName(base, extension));
  }
}

int RunKavrell(int argc, const char* const* argv, CConsole& console) {
  // The driver owns everything of the run, the assembly included.
  std::unique_ptr<CDriver> driver;
  try {
    driver = std::make_unique<CDriver>(argc, argv, console);
  } catch (const std::bad_alloc&) {
    console.Write(MessageText(202) + "\n" + MessageText(225) + "\n");
    return 3;
  }
  return driver->Run();
}
