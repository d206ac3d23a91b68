/*
 * Holds the message catalogue to a separately kept table, in both directions: each listed number
 * must give exactly the listed text, and the other numbers tried must give none. The first two
 * tests share the table, so a message added, removed or reworded in the catalogue needs the same
 * change here. The banner and usage texts are not in the table; the number sweep steps over them,
 * and the last two tests check their form instead.
 */
#include "diagnostics/messages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Every numbered text of the catalogue as the assembler must print it, trailing blanks
// included. Kept apart from the catalogue itself so that a text mistyped there, or one
// lost or added, shows up here.
const std::map<uint32_t, std::string>& ExpectedCatalogue() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and both tests read the same map. A number listed twice would go unnoticed, since a map keeps
  // a single entry for each key. Texts may repeat, as those of 1 and 3 do, so a text alone does
  // not identify its message.
  static const std::map<uint32_t, std::string> table = {
      {1, "Illegal Symbol"},
      {2, "Can not open file: "},
      {3, "Illegal Symbol"},
      {4, "Unexpected end of file"},
      {5, "The constant is out of the range"},
      {6, "Illegal hex number"},
      {7, "Illegal octal number"},
      {11, "Illegal binary number"},
      {12, "String exceeds line"},
      {14, "File name expected"},
      {16, "Duplicate label"},
      {18, "Illegal command syntax"},
      {20, "Illegal use of Shift & write SR"},
      {21, "Illegal use of write MER & Channel #"},
      {22, "Illegal Channel change"},
      {23, "Illegal instruction combination"},
      {25, "<- or -> expected"},
      {26, "RAM Address greater than $FE"},
      {27, "RAM Address is not even"},
      {28, "Illegal Channel Specification"},
      {29, "Channel Number > 15"},
      {30, ", expected"},
      {32, "Parameter Number greater than 7"},
      {33, "Illegal RAM syntax"},
      {37, ":= expected"},
      {38, "Illegal psc expression"},
      {39, "Illegal Channel syntax"},
      {40, "Illegal branch Condition"},
      {42, "= expected"},
      {43, "Illegal Conditional value"},
      {44, "'then' expected"},
      {45, "'goto' expected"},
      {47, "Label not found"},
      {48, "flush or no_flush expected"},
      {50, "read_mer after write_mer is Illegal"},
      {51, "A bus source and read_mer is Illegal"},
      {53, "Illegal assignment"},
      {54, "Illegal A bus source"},
      {55, "Illegal B bus source"},
      {56, "Error in AU expression"},
      {57, "Data not in range 0..255"},
      {62, "Error in AU expression: 1 expected"},
      {64, ". expected"},
      {65, ". or ; expected"},
      {66, ") expected"},
      {67, ": expected"},
      {68, "Illegal pac expression"},
      {69, "Illegal tbs expression"},
      {70, "Illegal flag control"},
      {74, "Illegal ram destination: p or diob expected"},
      {75, "<- expected"},
      {76, "Illegal preload parameter"},
      {78, "Identifier expected"},
      {79, "Number expected"},
      {80, "Function Number not in range 0..15"},
      {82, "Illegal Entry Condition field"},
      {83, "Illegal Entry Condition value"},
      {84, "Error in Entry Condition expansion"},
      {85, "Target field not found"},
      {86, "Function not found"},
      {87, "Condition not found"},
      {89, "Entry Address already occupied by Micro Code"},
      {90, "Entry already used"},
      {91, "Condition field already specified"},
      {97, "Micro Code exceeds ROM size"},
      {98, "Micro Code Address already occupied by Micro Code"},
      {99, "Micro Code overlaps entry point"},
      {100, "pac & config assignment are mutually exclusive"},
      {101, "tbs & config assignment are mutually exclusive"},
      {102, "pin & config assignment are mutually exclusive"},
      {103, "Macro name expected"},
      {104, "Macro not found: "},
      {105, "Macro already defined"},
      {106, "String expected"},
      {121, "Illegal VEP type: 'vep1' or 'vep2' or 'vep3' expected"},
      {122, "%type may not be redefined"},
      {123, "AU operation already defined"},
      {129, "Microcode exceeds bank boundary"},
      {134, "Bank number not in range"},
      {139, "pin branch & tbs are mutually exclusive"},
      {140, "p, diob or #0 expected"},
      {141, "Only 0 allowed, #0 expected"},
      {142, "Can not write into #0"},
      {143, "Direct address not allowed in #0 ram operation"},
      {144, "-> expected"},
      {145, "mrl/tdl and tbs are mutually exclusive"},
      {148, "No banks in VEP1"},
      {149, "Can not branch on pin in VEP1"},
      {150, "No chan equal/greater subcommand in VEP1"},
      {151, "No #0 ram operation in VEP1"},
      {152, "No format 3 mrl/tdl in VEP1"},
      {153, "No flag2 operation in VEP1"},
      {172, "End of line expected"},
      {200, "Flag expression already specified"},
      {201, "RAM expression already specified"},
      {202, "Insufficient system memory"},
      {203, "Illegal decimal number"},
      {209, "Can not read file"},
      {210, "Can not write file"},
      {212, "Illegal VEP ROM size: 256 or 512 expected"},
      {213, "Illegal VEP ROM size: 512 or 1024 or 1536 or 2048 expected"},
      {214, "Listing file page size expected"},
      {215, "Listing file page size not in range 10..255"},
      {216, "Illegal Option on command line"},
      {217, "Illegal file extension:"},
      {218, "S-Record width expected"},
      {219, "S-Record width is not even or not in range 16..80"},
      {220, "S-Record base is not even"},
      {221, "S-Record base expected"},
      {222, "S-Record type is not in range 1..3"},
      {223, "S-Record type expected"},
      {225, "Assembly stopped"},
      {229, "Assembly terminated by user"},
      {230, "Macro recursion not allowed"},
      {233, "Repeated parameter not allowed:"},
      {234, "Illegal Parameter:"},
      {237, "Max errors is not in range 1..32767"},
      {238, "Max errors number expected"},
      {300, "There is no source file name in command line"},
      {301, "Too large identifier"},
      {302, "S-Record base is not in range 0..$FFFFFFFE"},
      {303, "Statement expected"},
      {304, "Invalid %entry field"},
      {305, "%entry field already specified"},
      {306, "Label or * expected"},
      {307, "Function expected"},
      {308, "Bank expected"},
      {309, "Address shall be in range 0..511"},
      {310, "Address is out of memory range"},
      {313, "Delimiter expected"},
      {314, "Subinstruction field expected"},
      {315, "Subinstruction already specified"},
      {317, "end and jump are mutually exclusive"},
      {318, "Illegal directive"},
      {319, "'p' expected"},
      {320, ". or , expected"},
      {321, "'p' or 'diob' expected"},
      {322, "Bank number already defined"},
      {324, "au field expected"},
      {325, "chan field expected"},
      {326, "'chan' expected"},
      {327, "'au' expected"},
      {328, "Number or * expected"},
      {329, "'au' or 'ram' expected"},
      {330, "The first statement shall be %type directive"},
      {331, "Label not found in the specified bank"},
      {333, "Path is too large for file table in debugger table file"},
      {334, "Invalid identifier"},
      {335, "Invalid Macro identifier"},
      {336, "Length of the microinstruction is more 65535 characters"},
      {337, "Length of the microinstruction is more 255 lines"},
      {338, "Invalid %type directive"},
      {339, "Too large macro identifier"},
      {340, "Label cannot be defined before %type directive"},
      {400, "Unexpected error"},
      {501, "Duplicate Include File found"},
      {503, "Undefined entry points found"},
      {504, "No entry points found"},
      {505, "Function number redefined"},
      {506, "Bank number redefined"},
      {507, "Label in Default Bank used"},
      {509, "Identifier will be truncated to 20 characters"},
      {510, "Default bank is used"},
      {514, "Label is not defined because address is illegal"},
      {30003, "s19"},
      {30004, "sym"},
      {30005, "tab"},
      {30006, "lst"},
      {30007, "asc"},
      {30008, "ERROR %d in %s, line %d, %s\n"},
      {30009, "WARNING %d in %s, line %d, %s\n"},
      {30010, "ERROR"},
      {30011, "WARNING"},
      {30012, "UNDEFINED"},
      {30013, "VEP Micro Assembler Interface Table"},
      {30014, "WARNING %d in %s, %s\n"},
      {30015, "ERROR %d in %s, line %d, %s, %s\n"},
      {30016, "ENTRY TABLE"},
      {30017, "ROM MAP"},
      {30018, "ENTRY TABLE MAP"},
      {30019, "ENTRY TABLE MAP - BANK"},
      {30020, "LABELS"},
      {30021, "Label"},
      {30022, "Hex"},
      {30023, "Dec"},
      {30024, "MACROS"},
      {30025, "Macro"},
      {30026, "Body"},
      {30027, "ERRORS"},
      {30028, "error(s)"},
      {30029, "No errors"},
      {30030, "warning(s)"},
      {30031, "No warnings"},
      {30032, "Entry lines generated"},
      {30033, "U_instructions generated"},
      {30034, "Total"},
      {30035, "Entries generated"},
  };
  return table;
}

// Covers the direction from table to catalogue: a message lost or altered there fails here. The
// checks are EXPECTs, so one run reports every wrong message, in ascending order because the map
// is sorted by number.
TEST(MessagesTest, EveryCatalogueTextIsExact) {
  for (const auto& [number, text] : ExpectedCatalogue()) {
    // The comparison is on the raw text: placeholders such as %d and %s, line feeds and the
    // trailing blank of message 2 must all match. The number is added to the failure output
    // because the text may not tell which entry it was.
    EXPECT_EQ(MessageText(number), text) << "message " << number;
    // Asked separately because MessageText answers an unknown number with an empty string; the two
    // functions must agree on what exists.
    EXPECT_TRUE(HasMessage(number)) << "message " << number;
  }
}

// Covers the other direction: a message added to the catalogue but not to the table fails here.
// For example, 8 is not listed, so it must have no entry and an empty text, while 11 is listed and
// skipped.
TEST(MessagesTest, NoNumberOutsideTheTableHasAText) {
  const auto& table = ExpectedCatalogue();
  // The bound lies above the highest listed number, 30035, so the sweep takes in the gaps between
  // the listed numbers, such as 515 to 30002, and some room after the last. A message numbered
  // above 40000 would need a higher bound to be covered.
  for (uint32_t number = 0; number <= 40000; ++number) {
    // The usage and banner numbers are left out by name because the table does not hold them;
    // without this they would be judged as unlisted numbers.
    if (number == kMsgUsage || number == kMsgBanner || table.count(number)) continue;
    EXPECT_FALSE(HasMessage(number)) << "message " << number;
    EXPECT_EQ(MessageText(number), "") << "message " << number;
  }
  // The largest value the type can hold is tried by itself, since a loop up to it would take over
  // four billion steps.
  EXPECT_EQ(MessageText(0xFFFFFFFFu), "");
}

TEST(MessagesTest, BannerIsVersionThenCopyrightOnOneShortAsciiLine) {
  const std::string banner = BannerText();
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // The closing blank is part of it: a banner starting `KAVRELL 5.01` would fail. It is an ASSERT
  // because the later checks mean little without the prefix.
  ASSERT_EQ(banner.rfind("KAVRELL 5.0 ", 0), 0u) << banner;
  // The prefix is 12 characters long, so something must follow it; with the next check, the banner
  // has 13 to 79 characters.
  EXPECT_GT(banner.size(), std::string("KAVRELL 5.0 ").size());
  EXPECT_LT(banner.size(), 80u);
  for (char c : banner) {
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "character " << static_cast<int>(c);
  }
  // Looking the banner up by number must give the same text as the direct call, so the two ways to
  // it cannot drift apart.
  EXPECT_EQ(MessageText(kMsgBanner), banner);
}

// Passes a made-up option line, so the test depends on the frame around the options and not on the
// real list of them.
TEST(MessagesTest, UsageTextFrameTakesTheOptionLinesWhereTheyGo) {
  const std::string usage = UsageText("/x\t\tone\n");
  // The searched piece runs from the heading to the word after the options, which fixes both ends
  // of the insertion. The first line feed after `one` is the argument's own and the second makes
  // the blank line, so an option block must bring its own line end. The rest of the usage text is
  // left unchecked.
  EXPECT_NE(usage.find("Where <options> may be any combination of:\n/x\t\tone\n\nDefault"),
            std::string::npos)
      << usage;
}

}  // namespace
