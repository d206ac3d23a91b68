// Generated sources: every statement kind in random valid combinations over four banks,
// with forward and backward labels. A clean source must assemble without a diagnostic;
// the same source with one token deleted, replaced or doubled inside one statement must
// neither crash nor hang, and every statement after the damaged one must keep its word at
// its address (a damaged statement still takes exactly one word).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/assemble.h"

namespace parsertest {
namespace {

using Tokens = std::vector<std::string>;

// One line of source, kept as tokens so that a run can damage one of them without parsing text.
// Render writes each Line as one text line, so lines[i] is source line i + 1; the mapping of
// diagnostics relies on this.
struct Line {
  Tokens tokens;
  // False for %TYPE, %ORG and label lines, which take no ROM word and are left undamaged. A
  // damaged label would change the words of the branches that aim at it.
  bool statement = false;  // a microinstruction statement (one word; may be damaged)
};

class SourceGenerator {
 public:
  // A seed fixes the whole source as long as the order of the random draws stays the same; one
  // more draw anywhere changes all that follows. The distributions of the standard library may
  // also give other sources on another implementation.
  explicit SourceGenerator(uint32_t seed) : rng_(seed) {}

  // VEP2 with four banks; each bank gets its own labels under the same names, so a
  // branch that found a label of the wrong bank would change its word.
  std::vector<Line> Generate(int statementsPerBank, int labelsPerBank) {
    // Needs 1 <= labelsPerBank <= statementsPerBank <= 512: branches must have a label to aim at,
    // each label needs a statement of its own, and a bank holds 512 words. With 500 and 40 a bank
    // gives 1 + 500 + 40 = 541 lines, the whole source 2165.
    std::vector<Line> lines;
    lines.push_back({{"%TYPE", "VEP2", ",", "2048", "."}, false});
    for (int bank = 0; bank < 4; ++bank) {
      lines.push_back({{"%ORG", std::to_string(bank), ",", "0", "."}, false});
      labels_.clear();
      // The names are complete before the first statement is made, so a branch may pick a label
      // defined further down as well as one already passed.
      for (int i = 0; i < labelsPerBank; ++i) labels_.push_back("L" + std::to_string(i));
      // Each label stands before a distinct statement.
      std::vector<int> at(static_cast<size_t>(statementsPerBank));
      for (int i = 0; i < statementsPerBank; ++i) at[static_cast<size_t>(i)] = i;
      // The first labelsPerBank elements of the shuffled index list are the labelled statements,
      // which makes them distinct. If at begins 7, 3, then L0 stands before statement 7 and L1
      // before statement 3; -1 in labelOf means no label.
      std::shuffle(at.begin(), at.end(), rng_);
      std::vector<int> labelOf(static_cast<size_t>(statementsPerBank), -1);
      for (int i = 0; i < labelsPerBank; ++i) labelOf[static_cast<size_t>(at[static_cast<size_t>(i)])] = i;
      for (int label : labelOf) {
        if (label >= 0) lines.push_back({{labels_[static_cast<size_t>(label)], ":"}, false});
        lines.push_back({Statement(), true});
      }
    }
    return lines;
  }

 private:
  bool Chance(int percent) { return Pick(100) < percent; }
  // Gives 0 to n - 1. n must be at least 1, since the distribution has no valid range otherwise,
  // so OneOf must not get an empty list.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  template <typename T>
  const T& OneOf(const std::vector<T>& items) {
    return items[static_cast<size_t>(Pick(static_cast<int>(items.size())))];
  }

  static void Append(Tokens& to, const Tokens& from) { to.insert(to.end(), from.begin(), from.end()); }

  // Joins fields into subinstructions that begin with `word`: all in one, or spread over
  // several ("AU a, b" or "AU a; AU b").
  std::vector<Tokens> Group(const std::string& word, const std::vector<Tokens>& fields) {
    std::vector<Tokens> subs;
    for (const Tokens& field : fields) {
      // The first field has to open a subinstruction; each later one opens another with a chance
      // of 30 percent or joins the last after a comma. The order of the fields is kept, and no
      // fields give no subinstructions.
      if (subs.empty() || Chance(30)) {
        subs.push_back({word});
      } else {
        subs.back().push_back(",");
      }
      Append(subs.back(), field);
    }
    return subs;
  }

  // Replaces the single letters X, S, O, Y, N and n of a form by a random source or number and
  // copies other tokens as they are. "X + # n" may become "TCR1 + # 200". Tokens must be separated
  // by one space, as two would yield an empty token.
  Tokens Expand(const std::string& form) {
    static const std::vector<std::string> kX = {"P_LOW", "P_HIGH", "DEC", "CHAN_REG", "P", "A",
                                                "SR", "DIOB", "TCR1", "TCR2", "ERT", "0"};
    static const std::vector<std::string> kShared = {"P", "A", "SR", "DIOB", "0"};
    // These are the sources of kX that kShared lacks. In "S + O" the second operand can only go to
    // the A bus, so the first must be one that can move to the B bus.
    static const std::vector<std::string> kAOnly = {"P_LOW", "P_HIGH", "DEC", "CHAN_REG",
                                                    "TCR1", "TCR2", "ERT"};
    static const std::vector<std::string> kY = {"P", "A", "SR", "DIOB", "0"};
    static const std::vector<std::string> kNonZeroY = {"P", "A", "SR", "DIOB"};
    Tokens out;
    size_t start = 0;
    while (start < form.size()) {
      size_t end = form.find(' ', start);
      if (end == std::string::npos) end = form.size();
      std::string t = form.substr(start, end - start);
      if (t == "X") t = OneOf(kX);
      else if (t == "S") t = OneOf(kShared);
      else if (t == "O") t = OneOf(kAOnly);
      else if (t == "Y") t = OneOf(kY);
      else if (t == "N") t = OneOf(kNonZeroY);
      else if (t == "n") t = std::to_string(Pick(256));
      out.push_back(t);
      // On the last token end equals the size, so start passes the size and the loop ends.
      start = end + 1;
    }
    return out;
  }

  // The forms of a sum of A source, B source (complemented or not) and carry.
  Tokens AdderExpression() {
    static const std::vector<std::string> kForms = {
        "X", "X + Y", "X + Y + 1", "X + ! N", "X + ! N + 1", "X + ! 0", "X + 0 + 1",
        "X + 1", "X + 1 + Y", "X + 1 + ! N", "X + MAX", "X + $8000", "X + $FFFF", "X - Y",
        "X - Y - 1", "X - 1 - Y", "X - 1", "1", "1 + X", "1 + X + Y", "1 + X + ! N",
        "1 + ! N", "1 + ! N + X", "$8000", "MAX + X", "$FFFF", "$FFFF + X", "! Y",
        "! Y + X", "! N + 1", "! N + 1 + X", "! N + X + 1", "- Y", "- Y + X", "- Y - 1",
        "- Y - 1 + X", "- Y + X - 1", "- 1", "- 1 + X", "- 1 - Y", "- 1 + X - Y",
        "- 1 - Y + X", "S + O", "S + O + 1", "1 + S + O"};
    return Expand(OneOf(kForms));
  }

  // Forms the immediate format can carry: no B source, no carry.
  Tokens ImmediateExpression() {
    static const std::vector<std::string> kForms = {"# n", "# n + X", "X + # n", "X",
                                                    "X + 0"};
    return Expand(OneOf(kForms));
  }

  struct Assignment {
    Tokens tokens;
    // The caller leaves out SHIFT when this is set.
    bool writesSr = false;
    // The caller then passes false to EndWord, so that END is not combined with a write to
    // CHAN_REG or CHAN_DEC.
    bool writesChannel = false;
  };

  Assignment AUAssignment(Tokens expression) {
    static const std::vector<std::string> kDestinations = {
        "A", "SR", "ERT", "DIOB", "P_HIGH", "P_LOW", "P", "LINK", "CHAN_REG", "DEC",
        "CHAN_DEC", "TCR1", "TCR2", "NIL"};
    // The plain operator is listed twice to make it twice as likely as each of the shifting ones.
    static const std::vector<std::string> kOperators = {":=", ":=", ":=<<", ":=>>", ":=R>"};
    Assignment a;
    const std::string& destination = OneOf(kDestinations);
    a.writesSr = destination == "SR";
    a.writesChannel = destination == "CHAN_REG" || destination == "CHAN_DEC";
    a.tokens = {destination, OneOf(kOperators)};
    Append(a.tokens, expression);
    return a;
  }

  Tokens Ram() {
    static const std::vector<std::string> kPrm = {"PRM0", "PRM1", "PRM2", "PRM3",
                                                  "PRM4", "PRM5", "PRM6", "PRM7"};
    if (Chance(15)) {
      return {"RAM", "#", "0", "->", Chance(50) ? OneOf(kPrm) : std::string("BY_DIOB")};
    }
    Tokens t = {"RAM", Chance(50) ? "P" : "DIOB", Chance(50) ? "<-" : "->"};
    switch (Pick(5)) {
      case 0: t.push_back(OneOf(kPrm)); break;
      case 1: t.push_back("BY_DIOB"); break;
      // Direct addresses are even, 0 to 254; the form in parentheses takes a channel from 0 to 15
      // and a parameter from 0 to 7.
      case 2: t.push_back(std::to_string(2 * Pick(128))); break;
      case 3:
        Append(t, {"(", std::to_string(Pick(16)), ",", std::to_string(Pick(8)), ")"});
        break;
      default:  // location #0 can only be read
        // Index 2 is the direction drawn above; it is overwritten because the arrow may point
        // either way at this stage.
        t[2] = "<-";
        Append(t, {"#", "0"});
        break;
    }
    return t;
  }

  Tokens Flush() {
    switch (Pick(3)) {
      case 0: return {",", "FLUSH"};
      case 1: return {",", "NO_FLUSH"};
      default: return {};
    }
  }

  Tokens Branch(bool pinAllowed) {
    static const std::vector<std::string> kConditions = {
        "LESS_THAN", "LOW_SAME", "V", "N", "C", "Z", "FLAG1", "FLAG0", "TDL", "MRL",
        "LSL", "HSQ1", "HSQ0", "PSL", "FLAG2", "PIN"};
    static const std::vector<std::string> kValues = {"0", "1", "TRUE", "FALSE"};
    Tokens t = {"IF"};
    if (Chance(15)) {
      t.push_back(Chance(50) ? "TRUE" : "FALSE");
    } else {
      std::string condition = OneOf(kConditions);
      // PIN can't be tested beside a TBS assignment, so the caller passes false for such
      // statements and Z takes its place.
      if (condition == "PIN" && !pinAllowed) condition = "Z";
      Append(t, {condition, "=", OneOf(kValues)});
    }
    Append(t, {"THEN", "GOTO", OneOf(labels_)});
    Append(t, Flush());
    return t;
  }

  Tokens Flag() {
    return {Chance(50) ? "CLEAR" : "SET", "FLAG" + std::to_string(Pick(3))};
  }
  Tokens Pac() {
    static const std::vector<std::string> kValues = {"NO_CHANGE", "NO_DETECT", "HIGH",
                                                     "LOW_HIGH", "LOW", "HIGH_LOW",
                                                     "TOGGLE", "ANY_TRANS"};
    return {"PAC", ":=", OneOf(kValues)};
  }
  Tokens Pin() {
    static const std::vector<std::string> kValues = {"HIGH", "LOW", "PAC"};
    return {"PIN", ":=", OneOf(kValues)};
  }
  Tokens EndWord(bool endAllowed) {
    static const std::vector<std::string> kWords = {"DEC_RETURN", "REPEAT", "END"};
    std::string word = OneOf(kWords);
    // Swapping the word instead of drawing again keeps the number of random draws the same in both
    // cases.
    if (word == "END" && !endAllowed) word = "REPEAT";
    return {word};
  }

  // One statement: NOP, or the subinstructions of one word format in random order.
  Tokens Statement() {
    // Each case keeps to the fields that one word format can hold together. A combination that
    // does not fit would make the clean source fail, so the conditions between fields below are
    // rules of the generator and not mere variety.
    std::vector<Tokens> subs;
    switch (Pick(6)) {
      case 0:
        return {"NOP", "."};
      case 1: {  // AU, CCL, SHIFT, READ_MER, RAM, end
        std::vector<Tokens> au;
        Assignment a;
        bool hasAssignment = Chance(80);
        bool readMer = Chance(15);
        if (hasAssignment) {
          // Beside READ_MER the AU operation must leave the A bus to the MER: its source
          // moves to the B bus, which only the shared sources can do.
          static const std::vector<std::string> kMovable = {"P", "A", "SR", "DIOB"};
          a = AUAssignment(readMer ? Tokens{OneOf(kMovable)} : AdderExpression());
          au.push_back(a.tokens);
        }
        if (readMer) au.push_back({"READ_MER"});
        if (Chance(30)) au.push_back({"CCL"});
        if (!a.writesSr && Chance(30)) au.push_back({"SHIFT"});
        subs = Group("AU", au);
        if (Chance(50)) subs.push_back(Ram());
        if (Chance(40)) subs.push_back(EndWord(!a.writesChannel));
        // With nothing else drawn the statement would be a lone full stop; END makes it a valid
        // one.
        if (subs.empty()) subs.push_back({"END"});
        break;
      }
      case 2: {  // AU with channel control
        Assignment a = AUAssignment(AdderExpression());
        subs.push_back({"AU"});
        Append(subs.back(), a.tokens);
        std::vector<Tokens> chan;
        if (Chance(30)) chan.push_back({"WRITE_MER"});
        if (Chance(30)) chan.push_back({"NEG_TDL"});
        if (Chance(30)) chan.push_back({"NEG_MRL"});
        if (Chance(30)) chan.push_back(Pac());
        if (Chance(30)) chan.push_back({"NEG_LSL"});
        if (Chance(30)) chan.push_back(Pin());
        if (Chance(30)) chan.push_back(Flag());
        // CIR is forced when no other channel field was drawn, so this format always has a CHAN
        // part beside its AU part.
        if (Chance(30) || chan.empty()) chan.push_back({"CIR"});
        std::shuffle(chan.begin(), chan.end(), rng_);
        for (Tokens& sub : Group("CHAN", chan)) subs.push_back(std::move(sub));
        if (Chance(40)) subs.push_back(EndWord(!a.writesChannel));
        break;
      }
      case 3: {  // conditional branch with channel control
        std::vector<Tokens> chan;
        bool tbs = Chance(30);
        if (tbs) {
          static const std::vector<std::string> kBases = {
              "IN_M1_C1", "IN_M2_C1", "IN_M1_C2", "IN_M2_C2",
              "OUT_M1_C1", "OUT_M2_C1", "OUT_M1_C2", "OUT_M2_C2"};
          chan.push_back({"TBS", ":=", OneOf(kBases)});
        } else {
          if (Chance(30)) chan.push_back({"NEG_TDL"});
          if (Chance(30)) chan.push_back({"NEG_MRL"});
        }
        // TBS excludes NEG_TDL, NEG_MRL, CONFIG, PAC and PIN assignments here, and CONFIG excludes
        // PAC and PIN. FLAG and the MTSR words go with either.
        bool config = !tbs && Chance(20);
        if (config) {
          chan.push_back({"CONFIG", ":=", "P"});
        } else {
          if (Chance(30)) chan.push_back(Pac());
          if (Chance(30)) chan.push_back(Pin());
        }
        if (Chance(30)) chan.push_back(Flag());
        if (Chance(30)) chan.push_back({Chance(50) ? "ENABLE_MTSR" : "DISABLE_MTSR"});
        std::shuffle(chan.begin(), chan.end(), rng_);
        subs = Group("CHAN", chan);
        subs.push_back(Branch(!tbs));
        break;
      }
      case 4: {  // flow control with RAM
        switch (Pick(3)) {
          case 0: subs.push_back({"GOTO", OneOf(labels_)}); break;
          case 1: subs.push_back({"CALL", OneOf(labels_)}); break;
          default: subs.push_back({"RETURN"}); break;
        }
        Append(subs.back(), Flush());
        if (Chance(50)) subs.push_back(Ram());
        std::vector<Tokens> chan;
        if (Chance(30)) chan.push_back(Flag());
        if (Chance(30)) chan.push_back({"NEG_LSL"});
        for (Tokens& sub : Group("CHAN", chan)) subs.push_back(std::move(sub));
        // This format can't carry END, so the draw yields only DEC_RETURN or REPEAT.
        if (Chance(30)) subs.push_back(EndWord(false));
        break;
      }
      default: {  // AU with immediate data and channel control
        Assignment a = AUAssignment(ImmediateExpression());
        std::vector<Tokens> au = {a.tokens};
        if (Chance(30)) au.push_back({"CCL"});
        if (!a.writesSr && Chance(30)) au.push_back({"SHIFT"});
        std::shuffle(au.begin(), au.end(), rng_);
        subs = Group("AU", au);
        std::vector<Tokens> chan;
        if (Chance(30)) chan.push_back({"NEG_LSL"});
        if (Chance(30)) chan.push_back({Chance(50) ? "MATCH_EQUAL" : "MATCH_GTE"});
        if (Chance(30)) chan.push_back(Flag());
        if (Chance(30)) chan.push_back({"CIR"});
        for (Tokens& sub : Group("CHAN", chan)) subs.push_back(std::move(sub));
        if (Chance(40)) subs.push_back(EndWord(!a.writesChannel));
        break;
      }
    }
    // The subinstructions may come in any order, so the assembler must settle on the word format
    // from the whole statement and not from its first word.
    std::shuffle(subs.begin(), subs.end(), rng_);
    Tokens t;
    for (size_t i = 0; i < subs.size(); ++i) {
      if (i > 0) t.push_back(";");
      Append(t, subs[i]);
    }
    t.push_back(".");
    return t;
  }

  std::mt19937 rng_;
  std::vector<std::string> labels_;
};

std::string Render(const std::vector<Line>& lines) {
  std::string text;
  for (const Line& line : lines) {
    for (size_t i = 0; i < line.tokens.size(); ++i) {
      if (i > 0) text += ' ';
      text += line.tokens[i];
    }
    text += '\n';
  }
  return text;
}

// Tokens a damaged statement may get: words, operators (never the '.' that ends it),
// numbers in and out of range, a bad number, a bad identifier, an unknown identifier and
// characters that are no token at all.
const std::vector<std::string>& Replacements() {
  // A full stop among these would split the statement in two, and the second part could take a
  // word of its own and shift all that follows.
  static const std::vector<std::string> kTokens = {
      "AU", "RAM", "IF", "CHAN", "END", "GOTO", "CALL", "RETURN", "NOP", "THEN", "P",
      "DIOB", "A", "SR", "TCR1", "PIN", "PAC", "TBS", "CONFIG", "FLAG2", "HIGH", "TRUE",
      "PRM3", "BY_DIOB", "READ_MER", "MAX", "FLUSH", ",", ";", ":", "=", "<-", "->", ":=",
      ":=<<", "+", "-", "#", "!", "(", ")", "*", "0", "1", "7", "255", "256", "$FFFF",
      "$1G", "X1$", "ZZQ", ">", "<", "%ORG"};
  return kTokens;
}

struct Damage {
  size_t line;
  // Index of the token to damage, from 1 to size - 2, which spares the first word and the closing
  // full stop. With three tokens only position 1 is left.
  size_t position;
  int kind;  // 0 delete, 1 replace, 2 double
  // Drawn in every run but used only when kind is 1.
  std::string token;
};

// Assembles the clean source once as the reference, then compares each damaged copy with it. The
// ASSERT macros need the void return type and leave only this function, so the seeds after a
// failing one still run.
void RunSeed(uint32_t seed, int damagedRuns) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  SourceGenerator generator(seed);
  const std::vector<Line> lines = generator.Generate(500, 40);
  const std::string source = Render(lines);

  auto clean = Assemble(source, 1000);
  ASSERT_EQ(clean->fatal, 0u);
  for (const Diagnostic& d : clean->ErrorsOf()) {
    // Reports each diagnostic with the line that caused it; the assertion after the loop then ends
    // the run, as a faulty reference would make the comparisons meaningless.
    ADD_FAILURE() << d << " on: " << Render({lines[static_cast<size_t>(d.line - 1)]});
  }
  ASSERT_EQ(clean->ErrorsOf().size(), 0u);
  const auto cleanWords = clean->Placed();
  // The word of the n-th statement is the n-th placed word.
  std::vector<size_t> statementLines;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].statement) statementLines.push_back(i);
  }
  // The tie between statement n and word n holds only if each statement placed exactly one word: 4
  // * 500 = 2000 words.
  ASSERT_EQ(cleanWords.size(), statementLines.size());

  // An engine of its own, so the choice of damage does not continue the sequence that built the
  // source.
  std::mt19937 rng(seed ^ 0x5EEDu);
  auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  for (int run = 0; run < damagedRuns; ++run) {
    // A statement with a token between its first word and its '.'.
    size_t index = 0;
    // Statements such as "NOP ." have two tokens and nothing between the first word and the full
    // stop, so another one is drawn.
    do {
      index = pick(statementLines.size());
    } while (lines[statementLines[index]].tokens.size() < 3);
    const Line& victim = lines[statementLines[index]];
    Damage damage{statementLines[index], 1 + pick(victim.tokens.size() - 2),
                  static_cast<int>(pick(3)), Replacements()[pick(Replacements().size())]};

    std::vector<Line> damaged = lines;
    Tokens& tokens = damaged[damage.line].tokens;
    const auto at = tokens.begin() + static_cast<std::ptrdiff_t>(damage.position);
    if (damage.kind == 0) {
      tokens.erase(at);
    } else if (damage.kind == 1) {
      *at = damage.token;
    } else {
      // The argument refers into the vector being changed, which insert by const reference has to
      // allow for.
      tokens.insert(at, *at);
    }
    std::string damagedLine;
    for (const std::string& t : tokens) damagedLine += t + ' ';
    SCOPED_TRACE("line " + std::to_string(damage.line + 1) + ": " + damagedLine);

    auto result = Assemble(Render(damaged), 1000);
    // Diagnostics of the damaged source are not compared, since some damage still leaves a valid
    // statement, such as a token replaced by itself.
    ASSERT_EQ(result->fatal, 0u);
    const auto words = result->Placed();
    // Must hold before the loop, which indexes both lists with the same n. It also shows that the
    // damaged statement neither lost its word nor took a second one.
    ASSERT_EQ(words.size(), cleanWords.size());
    // Starts behind the damaged statement, whose own word may differ. Each element pairs an
    // address with its word, so a shift shows up even between equal words.
    for (size_t n = index + 1; n < words.size(); ++n) {
      ASSERT_EQ(words[n], cleanWords[n]) << "statement on line " << statementLines[n] + 1;
    }
  }
}

TEST(GeneratedSource, RandomValidStatementsAssembleCleanlyAndSurviveDamage) {
  // Three seeds with one clean and 60 damaged runs each make 183 assemblies of 2000 statements.
  // The trace in RunSeed names the seed and the damaged line, which is enough to repeat a failure.
  for (uint32_t seed : {1u, 20260u, 777u}) RunSeed(seed, 60);
}

}  // namespace
}  // namespace parsertest
