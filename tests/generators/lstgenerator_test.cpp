#include "generators/lstgenerator.h"
#include "generators/namecompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "source/sourcereport.h"

#include "diagnostics/kavrellexception.h"
#include "diagnostics/messages.h"
#include "generator_fixture.h"

namespace {

using gentest::CHandAssembly;
using gentest::CScratchDir;
using Page = std::vector<std::string>;

// Stands in for the system clock and matches the default date text of Pages(). The weekday counts
// from Sunday as 0, so 4 is Thursday. Hour 9, minute 5 and second 7 have one digit each, which
// shows that the hour stays unpadded while minutes and seconds get a leading zero: 9:05:07.
CLocalTime FixedTime() {
  CLocalTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 17;
  t.weekday = 4;
  t.hour = 9;
  t.minute = 5;
  t.second = 7;
  return t;
}

// Three header lines open each page: banner, date and a bare "$". They are the 3 that the paging
// test subtracts from the page length. The form feed goes in front of the banner line, with no
// line end of its own.
std::string PageHeader(bool formFeed, const std::string& dateTime) {
  return std::string(formFeed ? "\f" : "") + "$             " + BannerText() + "\r\n" +
         "$             " + dateTime + "\r\n$\r\n";
}

// The expected file: every page with its header, body lines ended by CR LF, and the
// end-of-file byte.
std::string Pages(const std::vector<Page>& pages,
                  const std::string& dateTime = "Thursday 17/Dec/2026  9:05:07") {
  std::string out;
  for (size_t p = 0; p < pages.size(); ++p) {
    // The first page has no form feed; it only separates a page from the one before.
    out += PageHeader(p > 0, dateTime);
    for (const std::string& line : pages[p]) out += line + "\r\n";
  }
  return out + "\x1A";
}

// Where the label table's rows begin: just after its heading line; npos without one.
size_t LabelRowsStart(const std::string& listing) {
  const std::string heading = "$ -----                --- ---\r\n";
  const size_t at = listing.find(heading);
  return at == std::string::npos ? at : at + heading.size();
}

// Runs the generator over a hand-built program and returns the bytes of the listing. The clock is
// a plain function pointer, so a test can pass a lambda only if it captures nothing.
std::string Generate(CHandAssembly& hand, int32_t pageLength, bool noTables,
                     CLocalTime (*clock)() = FixedTime) {
  // The indexes are built from the words and entries added so far, so a test must finish filling
  // the assembly before it calls Generate().
  hand.BuildIndexes();
  CScratchDir dir;
  CLstGenerator generator(hand.assembly);
  generator.SetPageLength(pageLength);
  generator.SetNoTables(noTables);
  generator.SetClock(clock);
  return gentest::Run(generator, dir.File("prog.lst"));
}

// This row appears when a program has no entries, and it also counts as a warning in the closing
// totals.
const std::string kNoEntries = "$ WARNING 504            No entry points found";

// Source lines, code lines, include level, error carets and tags, without the tables.
TEST(ListingTest, SourceSection) {
  CHandAssembly hand;
  hand.Line("%TYPE VEP2; ROMSIZE = 1024.", 1);
  hand.Line("LOOP: AU A := P.", 2);
  // Word() takes bank, address within the bank, value and source line number. The listing shows
  // bank and address as one hex number, 512 words to a bank, so bank 1 address 10 below prints as
  // 20A.
  hand.Micro(gentest::Word(0, 7, 0x301FFFFF, 2));
  hand.Line("NOP. NOP. NOP.", 3);
  // A line with several words gets a row for each; only the row of the last word carries the line
  // number and the source text.
  hand.Micro(gentest::Word(0, 8, 0xFFFFFFFF, 3));
  hand.Micro(gentest::Word(0, 9, 0xFFFFFFFE, 3));
  hand.Micro(gentest::Word(1, 10, 0x0000ABCD, 3));
  // Errors belong to the line added last, so the order of these calls matters. The first argument
  // is the column of the caret counted from the start of the source text, which begins at column
  // 25 of the row: column 5 puts the caret at 30.
  hand.Error(0, 104, "FOO");
  hand.Line("GOTO X.", 12, 1, 1);
  hand.Micro(gentest::Word(0, 11, 0xFFFFFFFF, 12));
  hand.Error(5, 47);
  // Column -1 means no position: the message starts where the source text does and has no caret.
  hand.Error(-1, 507);
  hand.Line("", 13, 1, 1);
  // The last argument is the include level. It is 0 for the main file, where the field stays
  // blank, and a level of two digits must still fit the field.
  hand.Line("%INCLUDE 'deep.asc'.", 14, 1, 12);
  hand.Error(9, 509);
  // The totals are 2 errors (104 and 47) and 3 warnings: 507 and 509 from the lines, plus the 504
  // raised while the entry table is written.
  EXPECT_EQ(Generate(hand, 58, true),
            Pages({{
                "$                      1 %TYPE VEP2; ROMSIZE = 1024.",
                "+ 007/301FFFFF         2 LOOP: AU A := P.",
                "+ 008/FFFFFFFF",
                "+ 009/FFFFFFFE",
                "+ 20A/0000ABCD         3 NOP. NOP. NOP.",
                "$ ERROR 104              ^Macro not found: FOO",
                "+ 00B/FFFFFFFF   1    12 GOTO X.",
                "$ ERROR 47                    ^Label not found",
                "$ WARNING 507            Label in Default Bank used",
                "$                1    13 ",
                "$               12    14 %INCLUDE 'deep.asc'.",
                "$ WARNING 509                     ^Identifier will be truncated to 20 characters",
                "$",
                "$ ENTRY TABLE",
                "$ ===========",
                kNoEntries,
                "$",
                "$ ERRORS",
                "$ ======",
                "$ 2 error(s)",
                "$ ------------",
                "$ 3 warning(s)",
            }}));
}

// A fatal diagnostic's record holds the message as the console printed it: the listing
// shows it once, whether the record was made by hand or by the driver's fatal report.
TEST(ListingTest, FatalRecordShowsItsMessageOnce) {
  CHandAssembly hand;
  hand.Line("%INCLUDE 'gone.asc'.", 1);
  CErrorInfo open;
  open.number = 2;
  open.text = "Can not open file:  /x/gone.asc";
  open.fatal = true;
  hand.assembly.source.programList.AddError(open);
  ReportFatal(hand.assembly.source, 225, "");
  ReportFatal(hand.assembly.source, 2, "/x/other.asc");
  // A statement error keeps the catalogue text followed by its extra text.
  hand.Error(3, 104, "Macro not found: ");
  EXPECT_EQ(Generate(hand, 58, true),
            Pages({{
                "$                      1 %INCLUDE 'gone.asc'.",
                "$ ERROR 2                Can not open file:  /x/gone.asc",
                "$ ERROR 225              Assembly stopped",
                "$ ERROR 2                Can not open file:  /x/other.asc",
                "$ ERROR 104                 ^Macro not found: Macro not found: ",
                "$",
                "$ ENTRY TABLE",
                "$ ===========",
                kNoEntries,
                "$",
                "$ ERRORS",
                "$ ======",
                "$ 4 error(s)",
                "$ ------------",
                "$ 1 warning(s)",
            }}));
}

// Builds the row of a source line without a word. The number is right-aligned to end at column 23,
// so 1 gets 22 spaces before it and 10 gets 21, and the text "L10" follows after one space.
std::string Src(int n) {
  std::string number = std::to_string(n);
  return "$" + std::string(23 - number.size(), ' ') + number + " L" + number;
}

// One paging setup with the body lines expected on each page; Pages() adds the headers.
struct PagingCase {
  const char* name;
  int32_t pageLength;
  int pageBreakLine;  // 0: none
  std::vector<Page> pages;
};

// Ten source lines and no tables: 10 + 1 + 4 + 5 body lines. A page holds page length - 3
// of them; a %PAGE line ends its page at once, also when the page is just full.
TEST(ListingTest, Paging) {
  const Page tail = {"$", "$ ENTRY TABLE", "$ ===========", kNoEntries,
                     "$", "$ ERRORS",      "$ ======",      "$ No errors",
                     "$ ------------", "$ 1 warning(s)"};
  auto lines = [&](int from, int to) {
    Page p;
    for (int n = from; n <= to; ++n) p.push_back(Src(n));
    return p;
  };
  auto join = [](Page a, const Page& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  auto slice = [&](size_t from, size_t to) { return Page(tail.begin() + from, tail.begin() + to); };
  const PagingCase cases[] = {
      {"SevenBodyLinesPerPage", 10, 0,
       {lines(1, 7), join(lines(8, 10), slice(0, 4)), slice(4, 10)}},
      {"PageDirective", 10, 2,
       {lines(1, 2), lines(3, 9), join(lines(10, 10), slice(0, 6)), slice(6, 10)}},
      {"PageDirectiveOnFullPage", 10, 7,
       {lines(1, 7), join(lines(8, 10), slice(0, 4)), slice(4, 10)}},
      {"ShortPageLengthNeverBreaks", 3, 0, {join(lines(1, 10), tail)}},
      {"ShortPageLengthStillObeysPage", 3, 4, {lines(1, 4), join(lines(5, 10), tail)}},
  };
  for (const PagingCase& c : cases) {
    CHandAssembly hand;
    for (int n = 1; n <= 10; ++n) {
      hand.Line("L" + std::to_string(n), n);
      if (n == c.pageBreakLine) hand.assembly.source.programList.SetPageBreak(true);
    }
    EXPECT_EQ(Generate(hand, c.pageLength, true), Pages(c.pages)) << c.name;
  }
}

// A short line without tabs is written in one piece with its columns and line end, a
// longer one or one with a tab in pieces: each length about the bound, a tab near it and
// a line far longer come out whole, one to a listing line.
TEST(ListingTest, SourceLinesOfEveryLengthAboutTheOnePieceBoundAreListedWhole) {
  std::vector<std::pair<std::string, std::string>> lines;  // as written, as listed
  for (const size_t length : {0u, 1u, 158u, 159u, 160u, 161u, 162u, 300u, 20000u}) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('A' + i % 26);
    lines.emplace_back(text, text);
  }
  std::string tabbed = std::string(150, 'T') + "\tX";
  lines.emplace_back(tabbed, std::string(150, 'T') + std::string(2, ' ') + "X");
  CHandAssembly hand;
  for (size_t i = 0; i < lines.size(); ++i) hand.Line(lines[i].first, static_cast<int32_t>(i + 1));
  const std::string listing = Generate(hand, 58, true);
  for (size_t i = 0; i < lines.size(); ++i) {
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "%-15s    %5zu ", "$", i + 1);
    EXPECT_NE(listing.find(std::string("\r\n") + prefix + lines[i].second + "\r\n"),
              std::string::npos)
        << lines[i].first.size();
  }
}

// Source files as the scanner records them: the lines of one text side by side, listed a
// stretch at a time. Each case is listed and compared with what a line is by definition:
// the lead, the include level in 3 columns, the line number as %5u and the text with its
// tabs expanded to stops every 8 columns, pages broken after page length - 3 body lines and
// after a %PAGE line. The cases carry numbers that gain a digit, include levels, tabs in
// every column of a stop, lines about the bound of the short ones, stretches cut by a word,
// a diagnostic and a page break, and enough lines to fill the writer's buffer and the
// list's blocks of records several times over.
TEST(ListingTest, StretchesOfSourceLinesListedAsEachLineIsDefined) {
  struct File {
    int32_t firstNumber;
    int32_t level;
    std::vector<std::string> lines;
  };
  struct Case {
    const char* name;
    int32_t pageLength;
    std::vector<File> files;
    // Lines counted over all the files: the one with a word, with a diagnostic, with a
    // page break after it; -1 for none.
    int wordAt = -1;
    int errorAt = -1;
    int pageAt = -1;
  };
  const auto letters = [](size_t size, size_t from = 0) {
    std::string text;
    for (size_t i = 0; i < size; ++i) text += static_cast<char>('a' + (from + i) % 26);
    return text;
  };
  const auto numbered = [&](size_t count, size_t sizes) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
      std::string text = letters(i % sizes, i);
      if (i % 9 == 4) text.insert(std::min(i % 7, text.size()), 1 + i % 3, '\t');
      lines.push_back(text);
    }
    return lines;
  };
  const std::vector<std::string> twelve = numbered(12, 20);
  std::vector<std::string> tabs = {"\t", "\tx", "a\tb", "abcdefg\tx", "abcdefgh\tx",
                                   "\t\t\tx", "x\t", "\t \t", "ab\t\tcd\te", "\t\t\t\t\t\t\t\t\t"};
  for (const size_t size : {200u, 255u, 256u, 257u, 300u}) {
    tabs.push_back(letters(size - 2) + "\t\t");
    tabs.push_back("\t" + letters(size - 1));
  }
  std::vector<std::string> lengths;
  for (const size_t size : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 160u, 255u, 256u, 257u,
                            1000u, 70000u, 2u}) {
    lengths.push_back(letters(size));
    lengths.push_back("short");
  }
  const Case cases[] = {
      {"NumbersThatGainADigit",
       0,
       {{1, 0, twelve}, {95, 1, twelve}, {9995, 12, twelve}, {99995, 0, twelve},
        {999995, 3, twelve}}},
      {"NumbersThatGainADigitOnShortPages", 7, {{1, 0, twelve}, {99995, 2, twelve}}},
      {"TabsInEveryColumnOfAStop", 58, {{1, 0, tabs}}},
      {"LinesAboutTheBoundOfTheShortOnes", 6, {{1, 1, lengths}}},
      {"StretchesCutByAWordADiagnosticAndAPageBreak", 10, {{1, 0, numbered(30, 25)}}, 5, 9,
       14},
      {"ManyLines", 58, {{1, 0, numbered(70000, 61)}, {1, 1, numbered(3000, 17)}}, 65545, 65530,
       66000},
  };
  for (const Case& c : cases) {
    CHandAssembly hand;
    CProgramList& list = hand.assembly.source.programList;
    // Each file's text exactly as large as its bytes, so that a read past its end shows
    // under the address sanitizer.
    std::vector<std::unique_ptr<char[]>> texts;
    std::vector<std::pair<std::string, bool>> body;  // line, a page break after it
    int at = 0;
    for (const File& file : c.files) {
      std::string joined;
      for (size_t i = 0; i < file.lines.size(); ++i) {
        joined += file.lines[i];
        if (i + 1 < file.lines.size()) joined += "\n";
      }
      texts.push_back(std::make_unique<char[]>(joined.size()));
      char* const text = texts.back().get();
      std::copy(joined.begin(), joined.end(), text);
      const std::string_view whole(text, joined.size());
      size_t offset = 0;
      for (size_t i = 0; i < file.lines.size(); ++i, ++at) {
        const std::string_view line = whole.substr(offset, file.lines[i].size());
        offset += line.size() + 1;
        const auto number = static_cast<uint32_t>(file.firstNumber) + static_cast<uint32_t>(i);
        list.AddSourceLine(line, whole, 0, static_cast<int32_t>(number), file.level,
                           line.find('\t') != std::string_view::npos, ExpandedLength(line));
        CLineRecord record;
        record.text = line;
        std::string lead = "$              ";
        if (at == c.wordAt) {
          hand.Micro(gentest::Word(0, 7, 0x301FFFFF, static_cast<int32_t>(number)));
          lead = "+ 007/301FFFFF ";
        }
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "%s%3s %5u ", lead.c_str(),
                      file.level == 0 ? "" : std::to_string(file.level).c_str(), number);
        body.emplace_back(prefix + record.ExpandedText(), at == c.pageAt);
        if (at == c.errorAt) {
          hand.Error(5, kErrLabelNotFound);
          body.emplace_back(std::string("$ ERROR 47") + std::string(14 + 1 + 5, ' ') + "^" +
                                MessageText(kErrLabelNotFound),
                            false);
        }
        if (at == c.pageAt) list.SetPageBreak(true);
      }
    }
    body.emplace_back("$", false);
    body.emplace_back("$ ENTRY TABLE", false);
    std::vector<Page> pages(1);
    for (const auto& [line, pageBreak] : body) {
      if (c.pageLength > 3 && pages.back().size() == static_cast<size_t>(c.pageLength - 3)) {
        pages.emplace_back();
      }
      pages.back().push_back(line);
      if (pageBreak) pages.emplace_back();
    }
    std::string expected = Pages(pages);
    expected.pop_back();  // the end-of-file byte: the listing goes on past the cut
    const std::string listing = Generate(hand, c.pageLength, true);
    EXPECT_TRUE(listing.compare(0, expected.size(), expected) == 0) << c.name;
  }
}

// Expected row of the entry table. The even name is padded to 20 characters and a missing name
// reads UNDEFINED. An even name longer than 20 would make the unsigned padding count wrap, so
// callers must keep within that.
std::string EntryLine(const char* hexAddress, const char* word, const std::string& even,
                      const std::string& odd) {
  const std::string e = even.empty() ? "UNDEFINED" : even;
  return std::string("+ ") + hexAddress + "/" + word + " " + e + std::string(20 - e.size(), ' ') +
         " " + (odd.empty() ? "UNDEFINED" : odd);
}

// A 256-word ROM: addresses 256 to 511, one bank, every table.
TEST(ListingTest, TablesOfSmallRom) {
  CHandAssembly hand;
  hand.assembly.allocator.SetType(EVepType::kVep1);
  hand.assembly.allocator.SetROMSize(256);
  hand.Line("%TYPE VEP1; ROMSIZE = 256.", 1);
  hand.Line("START: AU A := P.", 2);
  hand.Micro(gentest::Word(0, 256, 0x301FFFFF, 2));
  hand.Line("LOOP: NOP.", 3);
  hand.Micro(gentest::Word(0, 257, 0xFFFFFFFF, 3));
  hand.Line("%ORG 384. NOP.", 4);
  hand.Micro(gentest::Word(0, 384, 0x0BADC0DE, 4));
  hand.AddEntry(gentest::Entry(0, 384, 0xE000E001, "E0", "E1"));
  for (int k = 0; k < 8; ++k) {
    const std::string n = std::to_string(k);
    hand.AddEntry(gentest::Entry(0, 400 + k, 0xF0000000u + static_cast<uint32_t>(k),
                                 k == 1 ? "" : "A" + n, "B" + n));
  }
  hand.assembly.symbols.DefineLabel("START", 0, 256);
  hand.assembly.symbols.DefineLabel("LOOP", 0, 257);
  hand.assembly.symbols.DefineLabel("ABORT", 0, 300);
  hand.assembly.symbols.AddMacro("MAC", "NOP");
  hand.assembly.symbols.AddMacro("EMPTY", "");
  hand.assembly.symbols.AddMacro("AMAC", "au a := p");

  Page body = {
      "$                      1 %TYPE VEP1; ROMSIZE = 256.",
      "+ 100/301FFFFF         2 START: AU A := P.",
      "+ 101/FFFFFFFF         3 LOOP: NOP.",
      "+ 180/0BADC0DE         4 %ORG 384. NOP.",
      "$",
      "$ ENTRY TABLE",
      "$ ===========",
      EntryLine("180", "E000E001", "E0", "E1"),
  };
  const char* blanks[] = {"181", "182", "183", "184", "185", "186", "187"};
  for (const char* a : blanks) body.push_back(EntryLine(a, "FFFFFFFF", "", ""));
  body.push_back("$ WARNING 503            Undefined entry points found");
  for (int k = 0; k < 8; ++k) {
    const std::string n = std::to_string(k);
    const std::string address = "19" + n;
    const std::string word = "F000000" + n;
    body.push_back(EntryLine(address.c_str(), word.c_str(), k == 1 ? "" : "A" + n, "B" + n));
  }
  body.push_back("$ WARNING 503            Undefined entry points found");
  const Page rest = {
      "$",
      "$ ROM MAP",
      "$ =======",
      "$    0123456789ABCDEF",
      "$    ----------------",
      "$ 10 XX..............",
      "$ 11 ................",
      "$ 12 ................",
      "$ 13 ................",
      "$ 14 ................",
      "$ 15 ................",
      "$ 16 ................",
      "$ 17 ................",
      "$ 18 E...............",
      "$ 19 EEEEEEEE........",
      "$ 1A ................",
      "$ 1B ................",
      "$ 1C ................",
      "$ 1D ................",
      "$ 1E ................",
      "$ 1F ................",
      "$",
      "$ ====> 2 U_instructions generated",
      "$ ====> 9 Entry lines generated",
      "$ ====> 11 Total",
      "$",
      "$ ENTRY TABLE MAP",
      "$ ===============",
      "$ 180 EE .. .. .. .. .. .. ..",
      "$ 188 .. .. .. .. .. .. .. ..",
      "$ 190 EE .E EE EE EE EE EE EE",
      "$ 198 .. .. .. .. .. .. .. ..",
      "$ 1A0 .. .. .. .. .. .. .. ..",
      "$ 1A8 .. .. .. .. .. .. .. ..",
      "$ 1B0 .. .. .. .. .. .. .. ..",
      "$ 1B8 .. .. .. .. .. .. .. ..",
      "$ 1C0 .. .. .. .. .. .. .. ..",
      "$ 1C8 .. .. .. .. .. .. .. ..",
      "$ 1D0 .. .. .. .. .. .. .. ..",
      "$ 1D8 .. .. .. .. .. .. .. ..",
      "$ 1E0 .. .. .. .. .. .. .. ..",
      "$ 1E8 .. .. .. .. .. .. .. ..",
      "$ 1F0 .. .. .. .. .. .. .. ..",
      "$ 1F8 .. .. .. .. .. .. .. ..",
      "$",
      "$ ====> 17 Entries generated",
      "$",
      "$ LABELS",
      "$ ======",
      "$ Label                Hex Dec",
      "$ -----                --- ---",
      "$ ABORT                12C 0/300",
      "$ LOOP                 101 0/257",
      "$ START                100 0/256",
      "$",
      "$ MACROS",
      "$ ======",
      "$ Macro                Body",
      "$ -----                ----",
      "$ AMAC                 au a := p",
      "$ EMPTY                ",
      "$ MAC                  NOP",
      "$",
      "$ ERRORS",
      "$ ======",
      "$ No errors",
      "$ ------------",
      "$ 2 warning(s)",
  };
  body.insert(body.end(), rest.begin(), rest.end());
  EXPECT_EQ(Generate(hand, 255, false), Pages({body}));
}

// Labels sort by key, so by bank first; names are cut to 20 characters.
TEST(ListingTest, LabelsSortByBankThenName) {
  CHandAssembly hand;
  hand.assembly.allocator.SetType(EVepType::kVep2);
  hand.assembly.allocator.SetROMSize(1024);
  hand.Line("%TYPE VEP2; ROMSIZE = 1024.", 1);
  hand.assembly.symbols.DefineLabel("START", 1, 7);
  hand.assembly.symbols.DefineLabel("ABORT", 0, 0);
  hand.assembly.symbols.DefineLabel("A234567890123456789ABCDE", 1, 511);
  const std::string listing = Generate(hand, 255, false);
  const std::string expected =
      "$ ABORT                000 0/000\r\n"
      "$ A234567890123456789A 3FF 1/511\r\n"
      "$ START                207 1/007\r\n$\r\n$ ERRORS\r\n";
  EXPECT_NE(listing.find(expected), std::string::npos) << listing;
}

// Enough labels to be sorted on a thread of their own while the source section is
// written, defined in a scrambled order, with names that share long prefixes, end where
// others go on, and hold bytes above 7F: the section lists them in the order of their
// keys compared byte by byte, bank first, whichever way they were sorted.
TEST(ListingTest, ManyLabelsSortByBankThenNameAsAnySortWould) {
  CHandAssembly hand;
  hand.assembly.allocator.SetType(EVepType::kVep2);
  hand.assembly.allocator.SetROMSize(1024);
  hand.Line("%TYPE VEP2; ROMSIZE = 1024.", 1);
  std::vector<std::string> keys;
  std::vector<std::string> expectedLines;
  for (uint32_t i = 0; i < 9000; ++i) {
    const uint32_t n = (i * 7919u) % 9000u;  // every number once, scrambled
    std::string name = "L" + std::to_string(n);
    if (n % 3 == 0) name = "LOOP_" + std::to_string(n % 97) + "_" + name;
    if (n % 11 == 0) name += "\xE9";
    const auto bank = static_cast<uint16_t>(n % 2);
    const auto address = static_cast<uint16_t>(n % 512);
    hand.assembly.symbols.DefineLabel(name, bank, address);
    keys.push_back(std::to_string(bank) + name);
  }
  std::vector<size_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&keys](size_t a, size_t b) {
    return std::lexicographical_compare(
        keys[a].begin(), keys[a].end(), keys[b].begin(), keys[b].end(),
        [](char x, char y) { return static_cast<uint8_t>(x) < static_cast<uint8_t>(y); });
  });
  std::string expected;
  for (const size_t i : order) {
    std::string name = keys[i].substr(1, 20);
    name.resize(20, ' ');
    const uint32_t bank = static_cast<uint32_t>(keys[i][0] - '0');
    const uint32_t n = static_cast<uint32_t>(std::stoul(keys[i].substr(keys[i].rfind('L') + 1)));
    char text[64];
    std::snprintf(text, sizeof text, "$ %s %03X %u/%03u\r\n", name.c_str(),
                  bank * 512 + n % 512, bank, n % 512);
    expected += text;
  }
  const std::string listing = Generate(hand, 0, false);
  const size_t first = LabelRowsStart(listing);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(listing.substr(first, expected.size()), expected);
}

// The label table's comparison against string_view's, both ways round, for names that
// differ in each byte of the first step, the second and past it, across the step where
// the last one overlaps, that begin one another, and that hold bytes above 0x7F.
TEST(ListingTest, NamesCompareAsStringViewsDo) {
  std::vector<std::string> names = {"", "0", "0A", "0L000000", "0L0000000", "0L0000001",
                                    "0L0000010", "0L000001", "0L00000000000000",
                                    "0L00000000000001", "0L000000000000000", "1L0000000",
                                    "0L\xE9", "0L\x7F", "0L0000000\xE9", "0L0000000\x7F"};
  for (size_t length = 1; length <= 24; ++length) {
    for (size_t at = 0; at < length; ++at) {
      std::string name(length, 'M');
      names.push_back(name);
      name[at] = 'N';
      names.push_back(name);
      name[at] = '\x80';
      names.push_back(name);
    }
  }
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      EXPECT_EQ(NameBefore(a, b), std::string_view(a) < std::string_view(b))
          << "'" << a << "' '" << b << "'";
    }
  }
}

// The label section sorts the symbol records themselves, among which macros and labels
// that were only referred to stand between the defined ones: only the defined labels are
// listed, in name order, from a small table and from one sorted by key alike, whether
// they were defined scrambled, in name order already (which needs no sort), in name order
// but for the last two, or for one pair in a hundred (a few names to put in their places),
// or one in ten (too many: sorted), or for one name in a hundred smaller than all before it
// and than the one before it (a few, put in their places in the order of their own names).
TEST(ListingTest, OnlyDefinedLabelsAreListedFromAmongMacrosAndReferences) {
  enum class Order {
    kScrambled,
    kAscending,
    kLastTwoSwapped,
    kPairsSwapped100,
    kPairsSwapped10,
    kFewDescending
  };
  for (const uint32_t count : {40u, 3000u}) {
  for (const Order defined : {Order::kScrambled, Order::kAscending, Order::kLastTwoSwapped,
                              Order::kPairsSwapped100, Order::kPairsSwapped10,
                              Order::kFewDescending}) {
    CHandAssembly hand;
    hand.assembly.allocator.SetType(EVepType::kVep2);
    hand.assembly.allocator.SetROMSize(1024);
    hand.Line("%TYPE VEP2; ROMSIZE = 1024.", 1);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t n = (i * 7919u) % count;
      if (defined != Order::kScrambled) n = 10000 + i;  // same width: name order is number order
      if (defined == Order::kLastTwoSwapped && i + 2 >= count) n = 10000 + (2 * count - 3 - i);
      const uint32_t every = defined == Order::kPairsSwapped100 ? 100 : 10;
      if (defined == Order::kPairsSwapped100 || defined == Order::kPairsSwapped10) {
        // Places 2 and 3 of each run: both of a pair are defined labels now and then.
        if (i % every == 2 && i + 1 < count) n = 10000 + i + 1;
        if (i % every == 3) n = 10000 + i - 1;
      }
      if (defined == Order::kFewDescending) n = i % 100 == 50 ? 15000 - i : 20000 + i;
      const std::string name = "N" + std::to_string(n);
      if (n % 3 == 0) {
        hand.assembly.symbols.AddMacro("M" + name, "NOP");
      } else if (n % 5 == 1) {
        hand.assembly.symbols.AddReference(name, 0, 0, 0);
      } else {
        hand.assembly.symbols.DefineLabel(name, 0, static_cast<uint16_t>(n % 512));
        names.push_back(name);
      }
    }
    std::sort(names.begin(), names.end());
    std::string expected;
    for (const std::string& name : names) {
      const uint32_t n = static_cast<uint32_t>(std::stoul(name.substr(1)));
      char text[64];
      std::snprintf(text, sizeof text, "$ %-20s %03X 0/%03u\r\n", name.c_str(), n % 512,
                    n % 512);
      expected += text;
    }
    expected += "$\r\n";
    const std::string listing = Generate(hand, 0, false);
    const size_t start = LabelRowsStart(listing);
    ASSERT_NE(start, std::string::npos) << count;
    EXPECT_EQ(listing.substr(start, expected.size()), expected)
        << count << " " << static_cast<int>(defined);
  }
  }
}

// Labels that come in pairs told apart only by their last byte ("PxA", "PxB"), defined in
// both orders: the radix sort splits them into groups of exactly two names, which must be
// put in order as much as any larger group, alone (72 labels) and on the threads of a
// large table (62 x 36 pairs).
TEST(ListingTest, LabelsThatDifferOnlyInTheirLastByteAreListedInOrder) {
  const std::string chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (const bool large : {false, true}) {
    SCOPED_TRACE(large);
    CHandAssembly hand;
    hand.assembly.allocator.SetType(EVepType::kVep2);
    hand.assembly.allocator.SetROMSize(1024);
    hand.Line("%TYPE VEP2; ROMSIZE = 1024.", 1);
    std::vector<std::string> stems;
    for (const char first : large ? chars : chars.substr(0, 36)) {
      if (!large) stems.push_back(std::string("P") + first);
      for (size_t k = 0; large && k < 36; ++k) {
        stems.push_back(std::string("P") + first + chars[k]);
      }
    }
    std::vector<std::string> names;
    for (size_t i = 0; i < stems.size(); ++i) {
      const std::string& stem = stems[(i * 7919u) % stems.size()];
      for (const char* last : {i % 2 == 0 ? "B" : "A", i % 2 == 0 ? "A" : "B"}) {
        names.push_back(stem + last);
        hand.assembly.symbols.DefineLabel(names.back(), 0, static_cast<uint16_t>(i % 512));
      }
    }
    std::sort(names.begin(), names.end());
    const std::string listing = Generate(hand, 0, false);
    size_t at = LabelRowsStart(listing);
    ASSERT_NE(at, std::string::npos);
    std::vector<std::string> listed;
    while (listing.compare(at, 3, "$ P") == 0) {
      listed.push_back(listing.substr(at + 2, listing.find(' ', at + 2) - at - 2));
      at = listing.find("\r\n", at) + 2;
    }
    EXPECT_EQ(listed, names);
  }
}

// Large label tables are sorted by a key made of the bits in which the first 16 bytes of
// the names differ, beside the label's position; names that the key cannot tell apart are
// sorted by the rest of their bytes. Each family of names below sends that sort down
// another path: all bits in the key, bits dropped for want of room, names alike over the
// whole window, names that begin one another (a shorter name before a longer one), and
// the same names in two banks. The listing must show them in the order of bank, then name.
TEST(ListingTest, LargeLabelTablesAreListedInBankAndNameOrder) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  struct Family {
    const char* what;
    std::vector<std::string> names;
    bool twoBanks = false;
  };
  std::vector<Family> families;
  {
    Family decimal{"decimal count", {}};
    for (int i = 0; i < 3000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "L%07d", i);
      decimal.names.push_back(name);
    }
    families.push_back(decimal);
    decimal.what = "decimal count in two banks";
    decimal.twoBanks = true;
    families.push_back(decimal);
  }
  {
    // 16 bytes of letters and digits: more differing bits than fit beside the position,
    // and names that differ only after the window.
    Family crowded{"more differing bits than room", {}};
    uint32_t seed = 12345;
    for (int i = 0; i < 2000; ++i) {
      std::string name;
      for (int k = 0; k < 16; ++k) {
        seed = seed * 1103515245u + 12345u;
        name += letters[(seed >> 16) % letters.size()];
      }
      crowded.names.push_back(name + "A");
      if (i % 3 == 0) crowded.names.push_back(name + "B");
      if (i % 5 == 0) crowded.names.push_back(name);
    }
    families.push_back(crowded);
  }
  {
    // Six differing bits in each of the first eight bytes and in the ninth: the ninth
    // keeps only its first three in the key, and names alike up to the eighth byte differ
    // in its last bits.
    Family cut{"the key cut inside a byte", {}};
    for (const char* stem : {"AAAAAAAA", "________", "00000000", "0000000A", "0000000B"}) {
      for (const char x : letters) {
        for (const char y : letters) cut.names.push_back(std::string(stem) + x + y);
      }
    }
    families.push_back(cut);
  }
  {
    Family alike{"alike over the window", {}};
    for (size_t i = 0; i < 400; ++i) {
      alike.names.push_back(std::string("SAMEPREFIXOFSIXTEEN").substr(0, 16) +
                            letters[i % letters.size()] + letters[(i / letters.size()) % 26]);
    }
    families.push_back(alike);
  }
  {
    Family nested{"names that begin one another", {}};
    for (const char tail : std::string("ABZ09_")) {
      for (size_t length = 1; length <= 20; ++length) {
        nested.names.push_back(std::string(length - 1, 'Q') + tail);
        nested.names.push_back(std::string(length, 'Q'));
      }
    }
    std::sort(nested.names.begin(), nested.names.end());
    nested.names.erase(std::unique(nested.names.begin(), nested.names.end()), nested.names.end());
    families.push_back(nested);
  }
  for (const Family& family : families) {
    SCOPED_TRACE(family.what);
    CHandAssembly hand;
    hand.assembly.allocator.SetType(EVepType::kVep2);
    hand.assembly.allocator.SetROMSize(1024);
    hand.Line("%TYPE VEP2; ROMSIZE = 1024.", 1);
    std::vector<std::string> expected;
    // Defined in a scrambled order: position i takes name (i * 7919) mod n.
    const size_t n = family.names.size();
    for (size_t i = 0; i < n; ++i) {
      const std::string& name = family.names[(i * 7919u) % n];
      for (const uint16_t bank : {uint16_t{1}, uint16_t{0}}) {
        if (bank == 1 && !family.twoBanks) continue;
        hand.assembly.symbols.DefineLabel(name, bank, static_cast<uint16_t>(i % 512));
        expected.push_back(std::to_string(bank) + " " + name);
      }
    }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    const std::string listing = Generate(hand, 0, false);
    size_t at = LabelRowsStart(listing);
    ASSERT_NE(at, std::string::npos);
    std::vector<std::string> listed;
    // "$ NAME                 0A5 0/165": the name in 20 characters, the bank after the hex.
    while (listing.compare(at, 2, "$ ") == 0 && listing.size() > at + 27 &&
           listing[at + 28] == '/') {
      std::string name = listing.substr(at + 2, 20);
      name.erase(name.find_last_not_of(' ') + 1);
      listed.push_back(listing.substr(at + 27, 1) + " " + name);
      at = listing.find("\r\n", at) + 2;
    }
    EXPECT_EQ(listed, expected);
  }
}

// A 2048-word ROM has four entry table maps, each titled with its bank; a bank without
// entries has none. Complete groups give no warning.
TEST(ListingTest, EntryTableMapsOfFourBanks) {
  CHandAssembly hand;
  hand.assembly.allocator.SetType(EVepType::kVep3);
  hand.assembly.allocator.SetROMSize(2048);
  hand.Line("%TYPE VEP3; ROMSIZE = 2048.", 1);
  hand.Error(0, 18);
  hand.Error(4, 64);
  for (int k = 0; k < 8; ++k) {
    hand.AddEntry(gentest::Entry(1, 384 + 120 + k, 0, "A", "B"));
    hand.AddEntry(gentest::Entry(3, 384 + k, 0, "C", "D"));
  }
  const std::string listing = Generate(hand, 255, false);
  std::string expected;
  for (int bank : {1, 3}) {
    expected += "$ ENTRY TABLE MAP - BANK " + std::to_string(bank) +
                "\r\n$ ========================\r\n";
    for (int m = 0; m < 16; ++m) {
      char row[8];
      std::snprintf(row, sizeof row, "%03X", 384 + 512 * bank + 8 * m);
      const bool full = (bank == 1 && m == 15) || (bank == 3 && m == 0);
      expected += std::string("$ ") + row +
                  (full ? " EE EE EE EE EE EE EE EE" : " .. .. .. .. .. .. .. ..") + "\r\n";
    }
    expected += "$\r\n$ ====> 16 Entries generated\r\n$\r\n";
  }
  expected +=
      "$ ERRORS\r\n$ ======\r\n$ 2 error(s)\r\n$ -----------\r\n$ No warnings\r\n\x1A";
  const size_t start = listing.find("$ ENTRY TABLE MAP");
  ASSERT_NE(start, std::string::npos) << listing;
  EXPECT_EQ(listing.substr(start), expected);
  EXPECT_NE(listing.find("$ 7F ................\r\n$\r\n"), std::string::npos)
      << "the ROM map runs to row 7F";
}

TEST(ListingTest, DateAndTimeAreEnglishAndUnpadded) {
  CHandAssembly hand;
  hand.Line("NOP.", 1);
  const std::string listing = Generate(hand, 58, true, [] {
    CLocalTime t;
    t.year = 2026;
    t.month = 9;
    t.day = 30;
    t.weekday = 3;
    t.hour = 23;
    t.minute = 59;
    t.second = 59;
    return t;
  });
  // The date text is 31 characters long. The empty header already counts the line ends and the "$"
  // line, so the sum is the length of the whole first header.
  EXPECT_EQ(listing.substr(0, PageHeader(false, "").size() + 31),
            PageHeader(false, "Wednesday 30/Sep/2026  23:59:59"));
}

// A clock that gives no valid date: 202 before anything is written.
TEST(ListingTest, UnformattableTimeIsFatal) {
  CHandAssembly hand;
  hand.Line("NOP.", 1);
  CScratchDir dir;
  CLstGenerator generator(hand.assembly);
  // Weekdays run from 0 to 6, so 7 has no name to print.
  generator.SetClock([] {
    CLocalTime t;
    t.weekday = 7;
    return t;
  });
  // Open, Generate and Close are called one by one here, because the exception has to be caught
  // between them and the file looked at afterwards.
  generator.Open(dir.File("prog.lst"));
  try {
    generator.Generate();
    ADD_FAILURE() << "no diagnostic";
  } catch (const CKavrellException& e) {
    EXPECT_EQ(e.Number(), 202u);
    EXPECT_TRUE(e.IsFatal());
  }
  // Closing first makes sure that anything written would have reached the file; only then does an
  // empty file prove that the date was checked before the first output.
  generator.Close();
  EXPECT_EQ(gentest::ReadBytes(dir.File("prog.lst")), "");
}

}  // namespace
