/*
 * Builds random assembler source from a seed and then cuts it down to lines the assembler takes.
 * Program lays out the whole text and calls Statement and Entry, which assemble their fields from
 * small private helpers, one per kind of field. Those helpers share one random engine, so each
 * draw shifts the draws after it, and the type given at construction decides which fields and
 * ranges are offered. The caller passes the list of lines to ValidProgram, which relies on its
 * order: the %TYPE line comes first and each element is one source line.
 */
#pragma once

// Random programs for the round-trip tests: statements of every format with every field,
// entry declarations, labels and branches in every bank. The generator writes plausible
// statements without knowing every conflict rule; the caller assembles the program and
// drops the lines the assembler refuses (ValidProgram below), so what remains is what
// the assembler accepts, not what the generator believes.

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "support/assemble.h"

namespace distest {

// The text depends on the seed and on the exact sequence of draws. Adding, removing or reordering
// a call to Below, Chance, Pick, Some or Shuffle changes what an existing seed produces from that
// point on, so a seed known to reach some case may stop reaching it.
class CProgramGenerator {
 public:
  // For a type other than 1 the ROM size must be at least 512: Program divides it by 512 to get
  // the number of banks and later draws a bank from that number, which must not be zero.
  CProgramGenerator(uint32_t seed, int type, uint32_t romSize)
      : random_(seed), type_(type), romSize_(romSize) {}

  // One statement meant for the given format (1 to 5); `target` names a label of the
  // statement's bank.
  std::string Statement(int format, const std::string& target) {
    // Holds the fields that end up separated by semicolons. Every case must leave at least one in
    // it, since the closing join adds only the full stop.
    std::vector<std::string> parts;
    switch (format) {
      case 1: {
        // The assignment that changes nothing still makes a format-1 word.
        if (Chance(25)) return "AU NIL := 0.";
        // READ_MER, the assignment, SHIFT and CCL are shuffled here, so the assembler meets them
        // in any order; the last case below keeps a fixed order instead.
        std::vector<std::string> au;
        if (Chance(4)) au.push_back("READ_MER");
        au.push_back(Assignment(Sum()));
        if (Chance(3)) au.push_back("SHIFT");
        if (Chance(3)) au.push_back("CCL");
        Shuffle(au);
        parts.push_back("AU " + Join(au, ", "));
        if (Chance(2)) parts.push_back(Ram());
        if (Chance(3)) parts.push_back(Pick({"END", "REPEAT", "DEC_RETURN"}));
        break;
      }
      // Some returns at least one field, so this statement has a CHAN part even when the AU part
      // is not drawn.
      case 2: {
        if (Chance(2)) parts.push_back("AU " + Assignment(Sum()));
        parts.push_back("CHAN " + Join(Some({"WRITE_MER", "NEG_TDL", "NEG_MRL", Pac(),
                                             "NEG_LSL", Pin(), Flag(), "CIR"}),
                                       ", "));
        if (Chance(3)) parts.push_back(Pick({"END", "REPEAT", "DEC_RETURN"}));
        break;
      }
      case 3: {
        parts.push_back(If(target));
        std::vector<std::string> chan;
        // TBS and the NEG_TDL/NEG_MRL pair are alternatives within one statement. Type 1 gets
        // neither when TBS is not drawn, which is one way for the list to stay empty.
        if (Chance(2)) {
          chan.push_back("TBS := " + Pick({"IN_M1_C1", "IN_M2_C1", "IN_M1_C2", "IN_M2_C2",
                                            "OUT_M1_C1", "OUT_M2_C1", "OUT_M1_C2", "OUT_M2_C2"}));
        } else if (type_ != 1) {
          for (const std::string& f : Some({"NEG_TDL", "NEG_MRL"})) chan.push_back(f);
        }
        // CONFIG := P takes the place of the PAC and PIN fields; the two groups are not mixed in
        // one statement.
        if (Chance(2)) {
          chan.push_back("CONFIG := P");
        } else {
          for (const std::string& f : Some({Pac(), Pin()})) chan.push_back(f);
        }
        if (Chance(2)) chan.push_back(Pick({"ENABLE_MTSR", "DISABLE_MTSR"}));
        if (Chance(3)) chan.push_back(Flag());
        Shuffle(chan);
        if (!chan.empty()) parts.push_back("CHAN " + Join(chan, ", "));
        // Drops the IF in one case of three, but only when a CHAN part follows it, so the
        // statement can't become empty.
        if (Chance(3) && parts.size() > 1) parts.erase(parts.begin());
        break;
      }
      case 4: {
        // 0 to 2 choose GOTO, CALL or RETURN; 3 makes a statement without a jump, built around a
        // RAM field. The value is used again below: only flow 3 may be combined with END, and only
        // a jump gets an optional extra RAM field.
        const int flow = Below(4);
        if (flow < 3) {
          std::string jump = flow == 0 ? "GOTO " + target : flow == 1 ? "CALL " + target : "RETURN";
          if (Chance(2)) jump += Pick({", FLUSH", ", NO_FLUSH"});
          parts.push_back(jump);
        } else {
          parts.push_back(Ram());
        }
        if (flow < 3 && Chance(2)) parts.push_back(Ram());
        std::vector<std::string> chan = Some({Flag(), "NEG_LSL"});
        if (flow == 3 && chan.empty()) chan.push_back(Flag());
        if (!chan.empty()) parts.push_back("CHAN " + Join(chan, ", "));
        if (Chance(3)) parts.push_back(flow < 3 ? Pick({"REPEAT", "DEC_RETURN"})
                                                : Pick({"END", "REPEAT", "DEC_RETURN"}));
        Shuffle(parts);
        break;
      }
      default: {
        std::vector<std::string> au;
        // Gives three shapes: a constant alone (#17), a source plus a constant (P + #17), or a
        // source alone. The constant runs from 0 to 255.
        if (Chance(2)) {
          const std::string n = "#" + std::to_string(Below(256));
          au.push_back(Assignment(Chance(2) ? n : ASource() + " + " + n));
        } else {
          au.push_back(Assignment(ASource()));
        }
        if (Chance(4)) au.insert(au.begin(), "READ_MER");
        if (Chance(3)) au.push_back("SHIFT");
        if (Chance(3)) au.push_back("CCL");
        parts.push_back("AU " + Join(au, ", "));
        std::vector<std::string> chan = Some({"NEG_LSL", "CIR", Flag()});
        if (type_ != 1 && Chance(2)) chan.push_back(Pick({"MATCH_EQUAL", "MATCH_GTE"}));
        if (!chan.empty()) parts.push_back("CHAN " + Join(chan, ", "));
        if (Chance(3)) parts.push_back(Pick({"END", "REPEAT", "DEC_RETURN"}));
        break;
      }
    }
    return Join(parts, "; ") + ".";
  }

  // An entry declaration for a function in a bank, starting at `label`.
  std::string Entry(uint32_t bank, uint32_t function, const std::string& label) {
    // The conditions overlap on purpose of coverage: HSR1 = 1 alone includes both HSR1 = 1 entries
    // that also fix HSR0. One of them spells M/TSR as M_TSR, so both spellings get assembled.
    static const std::vector<std::string> conditions = {
        "HSR1 = 0, HSR0 = 1",          "HSR1 = 0, HSR0 = 1, PIN = 0",
        "HSR1 = 0, HSR0 = 1, PIN = 1", "HSR1 = 1, HSR0 = 0",
        "HSR1 = 1, HSR0 = 1",          "HSR1 = 1",
        "HSR0 = 1",                    "HSR1 = 0, HSR0 = 0, LSR = 0, M/TSR = 1",
        "HSR1 = 0, HSR0 = 0, LSR = 1, M/TSR = 0, PIN = 1",
        "HSR1 = 0, HSR0 = 0, LSR = 1, M_TSR = 1, FLAG0 = 0",
        "HSR1 = 0, HSR0 = 0, M/TSR = 1", "HSR1 = 0, HSR0 = 0, LSR = 1"};
    std::string out = "%ENTRY COND " + conditions[static_cast<size_t>(Below(
                          static_cast<int>(conditions.size())))] +
                      "; FUNCTION = " + std::to_string(function) + ";";
    // Type 1 declarations carry neither the BANK field nor the bank in front of the start label.
    if (type_ != 1) out += " BANK = " + std::to_string(bank) + ";";
    if (Chance(2)) out += " RAM " + Pick({"P", "DIOB"}) + " <- PRM" + std::to_string(Below(8)) + ";";
    if (Chance(2)) out += Pick({" DISABLE_MATCH;", " ENABLE_MATCH;"});
    if (Chance(3)) out += " NAME = E" + std::to_string(Below(1000)) + ";";
    out += " START_ADDRESS ";
    if (type_ != 1 && Chance(2)) out += std::to_string(bank) + ", ";
    return out + label + ".";
  }

  // A whole program: entries, then for every bank a run of statements at a random
  // origin with labels between them.
  std::vector<std::string> Program(int statementsPerBank) {
    // %TYPE must stay the first element, because ValidProgram never drops that one. The macros
    // cover a plain text, doubled quotes around comment marks, and an empty text.
    std::vector<std::string> lines = {"%TYPE VEP" + std::to_string(type_) + ", " +
                                      std::to_string(romSize_) + ".",
                                      "%MACRO ACK 'CHAN NEG_TDL, NEG_MRL'.",
                                      "%MACRO QUOTED 'say ''hi'' (* not a comment *)'.",
                                      "%MACRO EMPTY ''."};
    const uint32_t banks = type_ == 1 ? 1 : romSize_ / 512;
    std::vector<std::vector<std::string>> labels(banks);
    // Code is collected apart from the entries: entries stand before it in the program, but can
    // only be drawn once the labels of all banks are known.
    std::vector<std::string> code;
    // The number of statements is not checked against the room left. Counting one word for each, a
    // start of 199 leaves 185 words below 384, and a start of 295 in a ROM of 256 words leaves 89.
    for (uint32_t bank = 0; bank < banks; ++bank) {
      // Code stays below the entry region (384), which the entries may use.
      const uint32_t start = romSize_ == 256 ? 256 + static_cast<uint32_t>(Below(40))
                                             : static_cast<uint32_t>(Below(200));
      code.push_back(type_ == 1 ? "%ORG " + std::to_string(start) + "."
                                : "%ORG " + std::to_string(bank) + ", " + std::to_string(start) + ".");
      std::vector<std::string> names;
      // Label positions start at 0 and rise by 1 to 6, for example 0, 4, 5, 11. All are fixed
      // before the first statement is written, so branches can go forward as well as back. The
      // statement count must be positive, or there would be no label to draw.
      for (int i = 0; i < statementsPerBank; i += 1 + Below(6)) {
        names.push_back("B" + std::to_string(bank) + "_" + std::to_string(i));
      }
      labels[bank] = names;
      const std::string last = "B" + std::to_string(bank) + "_LAST";
      // Index of the next label to place. Positions rise just as i does, so comparing with this
      // one name is enough to put each label before its statement.
      size_t next = 0;
      for (int i = 0; i < statementsPerBank; ++i) {
        if (next < names.size() && names[next] == "B" + std::to_string(bank) + "_" + std::to_string(i)) {
          code.push_back(names[next] + ":");
          ++next;
        }
        // Now and then a branch to the bank's last address, which a never-taken branch
        // leaves all ones.
        const std::string& target =
            Chance(8) ? last : names[static_cast<size_t>(Below(static_cast<int>(names.size())))];
        code.push_back("        " + Statement(1 + Below(5), target));
      }
      code.push_back(type_ == 1 ? "%ORG 511." : "%ORG " + std::to_string(bank) + ", 511.");
      code.push_back(last + ":");
    }
    const int entries = Below(10);
    for (int i = 0; i < entries; ++i) {
      const uint32_t bank = static_cast<uint32_t>(Below(static_cast<int>(banks)));
      const auto& names = labels[bank];
      lines.push_back(Entry(bank, static_cast<uint32_t>(Below(16)),
                            names[static_cast<size_t>(Below(static_cast<int>(names.size())))]));
    }
    lines.insert(lines.end(), code.begin(), code.end());
    return lines;
  }

 private:
  // A number from 0 to n - 1. n must be positive, since it is the divisor.
  int Below(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  // True once in n draws on average; Chance(1) is always true.
  bool Chance(int n) { return Below(n) == 0; }
  std::string Pick(std::initializer_list<const char*> words) {
    return *(words.begin() + Below(static_cast<int>(words.size())));
  }
  template <class T>
  void Shuffle(std::vector<T>& items) {
    std::shuffle(items.begin(), items.end(), random_);
  }
  // Keeps each field with probability one half, in random order, and never returns an empty list.
  // The fields passed in must not be empty.
  std::vector<std::string> Some(std::vector<std::string> fields) {
    std::vector<std::string> out;
    for (std::string& f : fields) {
      if (Chance(2)) out.push_back(std::move(f));
    }
    // Reached only when no field was moved out, so reading from fields is still valid here.
    if (out.empty()) out.push_back(fields[static_cast<size_t>(Below(static_cast<int>(fields.size())))]);
    Shuffle(out);
    return out;
  }
  static std::string Join(const std::vector<std::string>& parts, const std::string& with) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : with) + part;
    return out;
  }

  std::string ASource() {
    return Pick({"P_LOW", "P_HIGH", "DEC", "CHAN_REG", "P", "A", "SR", "DIOB", "TCR1", "TCR2",
                 "ERT", "0"});
  }
  std::string BSource() { return Pick({"P", "A", "SR", "DIOB"}); }
  std::string Assignment(const std::string& sum) {
    return Pick({"A", "SR", "ERT", "DIOB", "P_HIGH", "P_LOW", "P", "LINK", "CHAN_REG", "DEC",
                 "CHAN_DEC", "TCR1", "TCR2", "NIL"}) +
           " " + Pick({":=", ":=<<", ":=>>", ":=R>"}) + " " + sum;
  }
  // Several cases are the same sum written differently, such as x + 1 and 1 + x, or x - y and -y +
  // x, to exercise the parser's term order. Both x and y are drawn even where a case doesn't use
  // them.
  std::string Sum() {
    const std::string x = ASource();
    const std::string y = BSource();
    switch (Below(16)) {
      case 0: return x;
      case 1: return x + " + " + y;
      case 2: return x + " + " + y + " + 1";
      case 3: return x + " + !" + y;
      case 4: return x + " + !" + y + " + 1";
      case 5: return x + " - " + y;
      case 6: return x + " - " + y + " - 1";
      case 7: return x + " + 1";
      case 8: return x + " - 1";
      case 9: return x + Pick({" + MAX", " + $8000", " + $FFFF"});
      case 10: return "1 + " + x;
      case 11: return "-" + y + " + " + x;
      case 12: return "!" + y;
      case 13: return Pick({"-1", "1", "MAX", "$FFFF", "0"});
      case 14: return "1 + !" + y;
      default: return x + " + 1 + " + y;
    }
  }
  std::string Ram() {
    const std::string reg = Pick({"P", "DIOB"});
    const std::string dir = Pick({" <- ", " -> "});
    // The last three forms, which use #0, are kept from type 1 by the smaller range, so new forms
    // for all types must go before them and raise both limits.
    switch (Below(type_ == 1 ? 4 : 7)) {
      case 0: return "RAM " + reg + dir + "PRM" + std::to_string(Below(8));
      case 1: return "RAM " + reg + dir + "BY_DIOB";
      case 2: return "RAM " + reg + dir + std::to_string(2 * Below(128));
      // Only even numbers, 0 to 254.
      case 3:
        return "RAM " + reg + dir + "(" + std::to_string(Below(16)) + ", " +
               std::to_string(Below(8)) + ")";
      case 4: return "RAM " + reg + " <- #0";
      case 5: return "RAM #0 -> PRM" + std::to_string(Below(8));
      default: return "RAM #0 -> BY_DIOB";
    }
  }
  std::string Pac() {
    return "PAC := " + Pick({"NO_CHANGE", "HIGH", "LOW", "TOGGLE", "NO_DETECT", "LOW_HIGH",
                             "HIGH_LOW", "ANY_TRANS"});
  }
  std::string Pin() { return "PIN := " + Pick({"HIGH", "LOW", "PAC"}); }
  std::string Flag() {
    return Pick({"CLEAR", "SET"}) + " FLAG" + std::to_string(Below(type_ == 1 ? 2 : 3));
  }
  std::string If(const std::string& target) {
    std::string test;
    // Kinds 1 and 2 both lead to the flag tests, giving them double weight; kind 3, the PIN test,
    // can't be drawn for type 1.
    const int kind = Below(type_ == 1 ? 3 : 4);
    if (kind == 0) {
      // FALSE is listed twice, so two of three constant tests are branches never taken.
      test = Pick({"TRUE", "FALSE", "FALSE"});
    } else if (kind == 3) {
      test = "PIN = " + Pick({"0", "1", "TRUE", "FALSE"});
    } else {
      test = (type_ == 1 ? Pick({"LESS_THAN", "LOW_SAME", "V", "N", "C", "Z", "FLAG1", "FLAG0",
                                 "TDL", "MRL", "LSL", "HSQ1", "HSQ0", "PSL"})
                         : Pick({"LESS_THAN", "LOW_SAME", "V", "N", "C", "Z", "FLAG1", "FLAG0",
                                 "TDL", "MRL", "LSL", "HSQ1", "HSQ0", "PSL", "FLAG2"})) +
             " = " + Pick({"0", "1", "TRUE", "FALSE"});
    }
    std::string out = "IF " + test + " THEN GOTO " + target;
    if (Chance(2)) out += Pick({", FLUSH", ", NO_FLUSH"});
    return out;
  }

  std::mt19937 random_;
  int type_;
  uint32_t romSize_;
};

// Assembles the lines and drops every line the assembler refuses (errors, not warnings),
// until the program assembles cleanly. Returns the program text.
inline std::string ValidProgram(std::vector<std::string> lines) {
  // Dropping lines can bring up new errors, so the remaining text is assembled afresh, at most six
  // times.
  for (int round = 0; round < 6; ++round) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    auto result = support::Assemble(text);
    std::vector<bool> refused(lines.size() + 2, false);
    bool any = false;
    for (const support::Diagnostic& d : result->ErrorsOf()) {
      if (d.number >= 500) continue;
      if (d.line >= 2 && static_cast<size_t>(d.line) <= lines.size()) {
        refused[static_cast<size_t>(d.line - 1)] = true;
        any = true;
      }
    }
    if (!any && result->errors == 0 && result->fatal == 0) return text;
    // The failure is not fatal to the test: the loop finishes and the caller receives an empty
    // string.
    if (round == 5) ADD_FAILURE() << text << result->ConsoleText();
    std::vector<std::string> kept;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!refused[i]) kept.push_back(lines[i]);
    }
    // Here kept still holds every line, so another round would change nothing without this step.
    if (!any) {
      // An error without a line of its own (an unresolved start label): drop the entries.
      kept.clear();
      for (const std::string& line : lines) {
        if (line.rfind("%ENTRY", 0) != 0) kept.push_back(line);
      }
    }
    lines = kept;
  }
  return "";
}

}  // namespace distest
