#include "generators/symgenerator.h"

#include <gtest/gtest.h>

#include <array>
#include <list>
#include <string>
#include <vector>

#include "generator_fixture.h"

namespace {

using gentest::CHandAssembly;
using gentest::CScratchDir;
using gentest::Le16;

// Adds up to 2 + 1 + 1 + 20 + 2 + 2 = 28 bytes. The caller must pad or cut the name to 20
// characters.
std::string LabelRecord(uint8_t bank, const std::string& name20, uint16_t address) {
  return Le16(0) + std::string(1, '\x01') + std::string(1, static_cast<char>(bank)) + name20 +
         Le16(address) + "\r\n";
}

// The third byte is 0 where a label has 1. There is no bank and no address, so an empty body gives
// 2 + 1 + 20 + 2 = 25 bytes.
std::string MacroRecord(const std::string& name20, const std::string& body) {
  return Le16(0) + std::string(1, '\0') + name20 + body + "\r\n";
}

std::string Generate(CHandAssembly& hand) {
  CScratchDir dir;
  CSymGenerator generator(hand.assembly);
  return gentest::Run(generator, dir.File("prog.sym"));
}

TEST(SymbolFileTest, NoLabelsNoMacrosGivesEmptyFile) {
  CHandAssembly hand;
  EXPECT_EQ(Generate(hand), "");
}

TEST(SymbolFileTest, LabelRecordIs28Bytes) {
  CHandAssembly hand;
  hand.assembly.symbols.DefineLabel("LOOP", 1, 7);
  // The explicit lengths are needed because the literals contain zero bytes, which would otherwise
  // end the string.
  const std::string expected =
      std::string("\x00\x00\x01\x01", 4) + "LOOP" + std::string(16, ' ') + std::string("\x07\x00\r\n", 4);
  EXPECT_EQ(Generate(hand), expected);
  EXPECT_EQ(expected.size(), 28u);
}

TEST(SymbolFileTest, LongLabelIsCutTo20Characters) {
  CHandAssembly hand;
  hand.assembly.symbols.DefineLabel("A234567890123456789ABCDE", 0, 511);
  EXPECT_EQ(Generate(hand), LabelRecord(0, "A234567890123456789A", 511));
}

TEST(SymbolFileTest, MacroRecords) {
  CHandAssembly hand;
  hand.assembly.symbols.AddMacro("EMPTY", "");
  EXPECT_EQ(Generate(hand), MacroRecord("EMPTY" + std::string(15, ' '), ""));
  EXPECT_EQ(Generate(hand).size(), 25u);

  CHandAssembly withBody;
  withBody.assembly.symbols.AddMacro("MAC", "au a := p; 'x'");
  EXPECT_EQ(Generate(withBody), MacroRecord("MAC" + std::string(17, ' '), "au a := p; 'x'"));
}

// Labels come first, then macros, each in the symbol table's bucket order (17 buckets of
// h * 33 + c): 0START is in bucket 1, 1LOOP in 2, 0ABORT in 15; EMPTY in 9, MAC in 11.
// A label that was only referenced is not defined and has no record.
TEST(SymbolFileTest, LabelsThenMacrosInEnumerationOrder) {
  CHandAssembly hand;
  hand.Line("GOTO UNDEF.", 1);
  hand.assembly.symbols.AddMacro("MAC", "NOP");
  hand.assembly.symbols.DefineLabel("ABORT", 0, 3);
  hand.assembly.symbols.AddReference("UNDEF", 0, hand.assembly.source.programList.GetTailPosition(), 5);
  hand.assembly.symbols.DefineLabel("LOOP", 1, 7);
  hand.assembly.symbols.AddMacro("EMPTY", "");
  hand.assembly.symbols.DefineLabel("START", 0, 0x100);
  const std::string pad15(15, ' ');
  EXPECT_EQ(Generate(hand), LabelRecord(0, "START" + pad15, 0x100) +
                                LabelRecord(1, "LOOP" + std::string(16, ' '), 7) +
                                LabelRecord(0, "ABORT" + pad15, 3) +
                                MacroRecord("EMPTY" + pad15, "") +
                                MacroRecord("MAC" + std::string(17, ' '), "NOP"));
}

// The records are gathered part by part of the order and written out a buffer at a time:
// with thousands of labels in every part, each part's buffer is written several times
// while the others fill. The file must hold the order of 17 chains with insertion at the
// head, where a label referred to before its definition has its place from the reference,
// and one never defined has none; the macros follow the labels.
TEST(SymbolFileTest, ManyLabelsComeInTheOrderOfSeventeenChains) {
  CHandAssembly hand;
  CSymbolTable& symbols = hand.assembly.symbols;
  const CListPosition use = hand.Line("NOP.", 1);
  struct Label {
    std::string name;
    uint8_t bank = 0;
    uint16_t address = CSymbolTable::kUndefined;
  };
  std::array<std::list<Label*>, 17> chains;
  std::vector<Label> labels(60000);
  for (size_t i = 0; i < labels.size(); ++i) {
    Label& label = labels[i];
    label.name = "L" + std::to_string(i * 7919 % 100003);
    label.bank = static_cast<uint8_t>(i % 4);
    const std::string key = std::to_string(label.bank) + label.name;
    uint32_t h = 0;
    for (const unsigned char c : key) h = h * 33u + static_cast<uint32_t>(c);
    chains[h % 17].push_front(&label);
    if (i % 5 == 0) {
      // Referred to now: defined below, or (every tenth) never.
      symbols.AddReference(label.name, label.bank, use, 0);
    } else {
      label.address = static_cast<uint16_t>(i % 512);
      symbols.DefineLabel(label.name, label.bank, label.address);
    }
  }
  for (size_t i = 5; i < labels.size(); i += 10) {
    labels[i].address = 511;
    symbols.DefineLabel(labels[i].name, labels[i].bank, labels[i].address);
  }
  symbols.AddMacro("MAC", "NOP");

  std::string expected;
  for (const auto& chain : chains) {
    for (const Label* label : chain) {
      if (label->address == CSymbolTable::kUndefined) continue;
      expected += LabelRecord(label->bank, label->name + std::string(20 - label->name.size(), ' '),
                              label->address);
    }
  }
  expected += MacroRecord("MAC" + std::string(17, ' '), "NOP");
  const std::string actual = Generate(hand);
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_TRUE(actual == expected);
}

}  // namespace
