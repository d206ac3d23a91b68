// Cost of the symbol table as the number of labels grows from a thousand to a million:
// defining labels, looking them up, taking the snapshot the listing and the symbol table
// file print, and resolving forward references. Each benchmark reports its complexity
// fit; all of them should come out linear (O(N)), per label a constant cost.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assembly/assembly.h"
#include "program/microinstruction.h"
#include "platform/console.h"
#include "symbols/symboltable.h"

namespace {

std::vector<std::string> LabelNames(size_t count) {
  std::vector<std::string> names;
  names.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string name = "L";
    name += std::to_string(i * 7919);
    names.push_back(std::move(name));
  }
  return names;
}

uint16_t BankOf(size_t i) { return static_cast<uint16_t>(i % 4); }
uint16_t AddressOf(size_t i) { return static_cast<uint16_t>(i % 512); }

void Define(CSymbolTable& symbols, const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    symbols.DefineLabel(names[i], BankOf(i), AddressOf(i));
  }
}

void BM_DefineLabels(benchmark::State& state) {
  const auto names = LabelNames(static_cast<size_t>(state.range(0)));
  CStringConsole console;
  for (auto _ : state) {
    state.PauseTiming();
    auto assembly = std::make_unique<CAssembly>(console);
    state.ResumeTiming();
    Define(assembly->symbols, names);
    state.PauseTiming();
    assembly.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LookupLabels(benchmark::State& state) {
  const auto names = LabelNames(static_cast<size_t>(state.range(0)));
  CStringConsole console;
  CAssembly assembly(console);
  Define(assembly.symbols, names);
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t i = 0; i < names.size(); ++i) {
      sum += assembly.symbols.GetLabelAddress(names[i], BankOf(i));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LabelSnapshot(benchmark::State& state) {
  const auto names = LabelNames(static_cast<size_t>(state.range(0)));
  CStringConsole console;
  CAssembly assembly(console);
  Define(assembly.symbols, names);
  for (auto _ : state) {
    CLabelInfoList list = assembly.symbols.GetLabelInfoList();
    benchmark::DoNotOptimize(list.data());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One branch to a label not yet defined per source line, then the definitions, which
// patch every waiting word; a tenth of the lines hold no word of their own, so the forward
// search has to step over them.
void BM_ForwardReferences(benchmark::State& state) {
  const auto names = LabelNames(static_cast<size_t>(state.range(0)));
  CStringConsole console;
  for (auto _ : state) {
    state.PauseTiming();
    auto assembly = std::make_unique<CAssembly>(console);
    state.ResumeTiming();
    CProgramList& lines = assembly->source.programList;
    for (size_t i = 0; i < names.size(); ++i) {
      lines.AddLine("        GOTO " + names[i] + ";");
      lines.SetFileIndex(0);
      lines.SetLineNumber(static_cast<int32_t>(i + 1));
      assembly->symbols.AddReference(names[i], 0, lines.GetTailPosition(), 13);
      if (i % 10 == 9) continue;
      CMicroInstruction micro;
      micro.word = 0xC3FFFFFFu;
      micro.labelName = names[i];
      lines.AddMicro(micro);
    }
    for (size_t i = 0; i < names.size(); ++i) {
      assembly->symbols.DefineLabel(names[i], 0, AddressOf(i));
    }
    state.PauseTiming();
    assembly.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN)->Unit(
      benchmark::kMillisecond);
}

BENCHMARK(BM_DefineLabels)->Apply(Sizes);
BENCHMARK(BM_LookupLabels)->Apply(Sizes);
BENCHMARK(BM_LabelSnapshot)->Apply(Sizes);
BENCHMARK(BM_ForwardReferences)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
