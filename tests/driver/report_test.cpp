/*
 * Checks what each report function prints on the console and what it records on the program list.
 * Errors and warnings print number, file and message, with the line where one is given, while
 * fatal reports print the message alone. Records go to the last line read, so most tests add lines
 * first. ReportException builds on this: it reports a caught diagnostic, sets the exit status and
 * prints the closing line where one is due.
 */
#include "driver/report.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/assembly.h"
#include "driver/kavrellexception.h"

namespace {

class ReportTest : public ::testing::Test {
 protected:
  // The console must be declared before the assembly, which is constructed with it: members are
  // initialised in the order of their declaration.
  CStringConsole console;
  CAssembly assembly{console};

  void ReadLines(int count) {
    for (int i = 0; i < count; ++i) assembly.programList.AddLine("line");
  }
  // Call this only after ReadLines has added a line.
  const CErrorInfoList& LastErrors() { return assembly.programList.Last()->errors; }
};

TEST_F(ReportTest, ErrorWithAndWithoutExtraText) {
  ReadLines(1);
  ReportError(assembly, 47, "", "/src/prog.asc", 12);
  ReportError(assembly, 104, "FOO", "/src/prog.asc", 3);
  EXPECT_EQ(console.Text(),
            "ERROR 47 in /src/prog.asc, line 12, Label not found\n"
            "ERROR 104 in /src/prog.asc, line 3, Macro not found: , FOO\n");
  // The caller records statement errors itself.
  EXPECT_TRUE(LastErrors().empty());
}

// The 7 is only printed: the record goes to the last of the two lines added, whatever number is
// given. The column is the reverse, recorded but not printed.
TEST_F(ReportTest, WarningWithLineIsRecordedOnTheLastLine) {
  ReadLines(2);
  ReportWarning(assembly, 509, "/src/prog.asc", 7, 4, true);
  EXPECT_EQ(console.Text(),
            "WARNING 509 in /src/prog.asc, line 7, Identifier will be truncated to 20 "
            "characters\n");
  ASSERT_EQ(LastErrors().size(), 1u);
  EXPECT_EQ(LastErrors()[0].column, 4);
  EXPECT_EQ(LastErrors()[0].number, 509);
  EXPECT_EQ(LastErrors()[0].text, "");
  EXPECT_TRUE(assembly.programList.GetAt(0).errors.empty());
}

// A line of -1 leaves the ", line" part out of the message.
TEST_F(ReportTest, WarningWithoutLineAndUnrecorded) {
  ReadLines(1);
  ReportWarning(assembly, 503, "/src/prog.asc", -1, -1, false);
  EXPECT_EQ(console.Text(), "WARNING 503 in /src/prog.asc, Undefined entry points found\n");
  EXPECT_TRUE(LastErrors().empty());
}

// The record holds the full composed text and the column -1, whereas a recorded warning keeps its
// number and an empty text.
TEST_F(ReportTest, FatalPrintsTheComposedMessageAloneAndRecordsIt) {
  ReadLines(1);
  ReportFatal(assembly, 233, " NOLIST");
  ReportFatal(assembly, 225, "");
  EXPECT_EQ(console.Text(), "Repeated parameter not allowed:  NOLIST\nAssembly stopped\n");
  ASSERT_EQ(LastErrors().size(), 2u);
  EXPECT_EQ(LastErrors()[0].column, -1);
  EXPECT_EQ(LastErrors()[0].number, 233);
  EXPECT_EQ(LastErrors()[0].text, "Repeated parameter not allowed:  NOLIST");
  EXPECT_EQ(LastErrors()[1].text, "Assembly stopped");
}

// With no line read there is nothing to attach a record to, and the report must not add a line to
// hold it.
TEST_F(ReportTest, FatalBeforeAnyLineIsPrintedButDropped) {
  ReportFatal(assembly, 2, "/src/missing.asc");
  ReportWarning(assembly, 510, "/src/prog.asc", 1, 0, true);
  EXPECT_EQ(console.Text(),
            "Can not open file:  /src/missing.asc\n"
            "WARNING 510 in /src/prog.asc, line 1, Default bank is used\n");
  EXPECT_TRUE(assembly.programList.IsEmpty());
}

TEST_F(ReportTest, UnknownNumberPrintsAnEmptyText) {
  ReportError(assembly, 8, "", "f", 1);
  EXPECT_EQ(console.Text(), "ERROR 8 in f, line 1, \n");
}

struct ExceptionCase {
  const char* name;
  int32_t statusBefore;
  CKavrellException diagnostic;
  int32_t statusAfter;
  std::string console;
};

// A status of 1 stays 1; the other starting values here, 0, 3 and 5, end as 3. "Assembly stopped"
// follows each message except two: 229, which already tells of the end, and 225, whose own text it
// is and which would otherwise print it twice.
TEST(ReportExceptionTest, StatusAndStoppedLine) {
  const ExceptionCase cases[] = {
      {"command line", 1, CKavrellException(216, true), 1,
       "Illegal Option on command line\nAssembly stopped\n"},
      {"during the pass", 0, CKavrellException(2, "/x/inc.asc", true), 3,
       "Can not open file:  /x/inc.asc\nAssembly stopped\n"},
      {"recoverable one reaching the driver", 5, CKavrellException(18, false), 3,
       "Illegal command syntax\nAssembly stopped\n"},
      {"error limit", 0, CKavrellException(225, true), 3, "Assembly stopped\n"},
      {"user interrupt", 0, CKavrellException(229, true), 3, "Assembly terminated by user\n"},
      {"already stopped", 3, CKavrellException(210, "/x/p.s19", true), 3,
       "Can not write file /x/p.s19\nAssembly stopped\n"},
  };
  for (const auto& c : cases) {
    CStringConsole console;
    CAssembly assembly(console);
    assembly.programList.AddLine("line");
    assembly.status = c.statusBefore;
    ReportException(assembly, c.diagnostic);
    EXPECT_EQ(assembly.status, c.statusAfter) << c.name;
    EXPECT_EQ(console.Text(), c.console) << c.name;
    const auto& errors = assembly.programList.Last()->errors;
    ASSERT_FALSE(errors.empty()) << c.name;
    // The diagnostic has to be recorded first, ahead of any record of the closing line.
    EXPECT_EQ(errors[0].number, static_cast<int32_t>(c.diagnostic.Number())) << c.name;
  }
}

}  // namespace
