#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "assembly/assembly.h"
#include "generators/generator.h"
#include "generators/lstgenerator.h"

// Writing the output files: a generator from its open to its close, and the listing
// written on a thread of its own beside the images.

// Opens the file, writes it and closes it, which puts it in place under its name; over
// the earlier output set aside, where there is one.
void RunGenerator(CGenerator& generator, const std::string& fileName,
                  CSetAsideFile* earlier = nullptr);

// What the options say of the listing.
struct CListingSettings {
  uint32_t pageLength = 0;
  bool noTables = false;
};

void ConfigureListing(CLstGenerator& generator, const CListingSettings& settings);

// The listing written on a thread of its own while the images are written: it reads the
// finished assembly and nothing else, and everything it reads is settled before it starts
// (the indexes, the macro snapshot, the sorted diagnostics) or handed to it when ready
// (the labels' order by name, sorted on a thread of its own). It goes in place under its
// name only when the images were written without a diagnostic, since a diagnostic there
// would be one of the lines the listing shows; otherwise it is thrown away and written
// again.
class CListingAhead {
 public:
  CListingAhead() = default;
  CListingAhead(const CListingAhead&) = delete;
  CListingAhead& operator=(const CListingAhead&) = delete;
  ~CListingAhead() { Discard(); }

  // Starts it, for a run whose tables are due, or leaves it unstarted when anything on
  // the way fails: the listing is then written after the images as ever, and meets the
  // failure there.
  void Start(CAssembly& assembly, const CListingSettings& settings, std::string name,
             CSetAsideFile* earlier) {
    try {
      assembly.BuildRomIndex();
      assembly.BuildEntryIndex();
      assembly.symbols.GetMacroInfoList();
      assembly.source.programList.AllErrors();
      auto generator = std::make_unique<CLstGenerator>(assembly);
      ConfigureListing(*generator, settings);
      generator->SetLabelTable(labels_.get_future());
      CLstGenerator* writer = generator.get();
      // The thread alone touches the earlier listing until it is waited for.
      done_ = std::async(std::launch::async, [writer, name = std::move(name), earlier] {
        writer->Open(name, earlier);
        writer->Generate();
      });
      generator_ = std::move(generator);
    } catch (...) {
      done_ = {};
      return;
    }
    // What happens to the labels from here on reaches the listing through labels_.
    const auto sort = [](const CSymbolTable& symbols,
                         std::promise<CLstGenerator::CLabelTable>& labels) {
      try {
        labels.set_value(CLstGenerator::SortLabels(symbols));
      } catch (...) {
        labels.set_exception(std::current_exception());
      }
    };
    try {
      const CSymbolTable& symbols = assembly.symbols;
      try {
        sorting_ = std::async(std::launch::async, sort, std::cref(symbols), std::ref(labels_));
      } catch (const std::system_error&) {
        sort(symbols, labels_);  // no thread to be had: in turn, here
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
