/*
 * Checks that a reported diagnostic reaches two outputs: the console text and the error list kept
 * with a program line. The tests fill a program list, call the reporting functions, then compare
 * the exact text in a string console with the entries found on the lines. An entry needs a line to
 * hold it, so lines are added before reporting wherever a test expects one. The last test runs a
 * table of exceptions and also checks how each one changes the assembly status.
 */
#include "source/sourcereport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "assembly/assembly.h"
#include "diagnostics/kavrellexception.h"
#include "source/source.h"

namespace {

class ReportTest : public ::testing::Test {
 protected:
  // Must stay declared before the assembly, which is constructed with it: members are initialised
  // in declaration order and destroyed in reverse.
  CStringConsole console;
  CAssembly assembly{console};

  void ReadLines(int count) {
    for (int i = 0; i < count; ++i) assembly.source.programList.AddLine("line");
  }
  // Returns a copy of the tail line's errors, so call it again after further reports. At least one
  // line must have been added first.
  CErrorInfoList LastErrors() {
    return assembly.source.programList.GetAt(assembly.source.programList.GetTailPosition()).errors;
  }
};

TEST_F(ReportTest, ErrorIsPrintedAndRecordedWithItsExtraTextOnItsLine) {
  ReadLines(2);
  ReportDiagnostic(assembly.source, kErrLabelNotFound, "",
                   CDiagnosticPlace{"/src/prog.asc", 12, 6, 0});
  // A non-empty extra text is printed after ", " and recorded alone, without the message; the
  // empty one above adds no separator.
  ReportDiagnostic(assembly.source, kErrMacroNotFound, "FOO",
                   PlaceOfLastLine(assembly.source, "/src/prog.asc", 3, 9));
  EXPECT_EQ(console.Text(),
            "ERROR 47 in /src/prog.asc, line 12, Label not found\n"
            "ERROR 104 in /src/prog.asc, line 3, Macro not found: , FOO\n");
  const CErrorInfoList& first = assembly.source.programList.GetAt(0).errors;
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].column, 6);
  EXPECT_EQ(first[0].number, 47);
  EXPECT_EQ(first[0].text, "");
  ASSERT_EQ(LastErrors().size(), 1u);
  EXPECT_EQ(LastErrors()[0].column, 9);
  EXPECT_EQ(LastErrors()[0].number, 104);
  EXPECT_EQ(LastErrors()[0].text, "FOO");
}

TEST_F(ReportTest, WarningWithLineIsRecordedOnTheLastLine) {
  ReadLines(2);
  ReportDiagnostic(assembly.source, kWarnIdentifierTruncated, "",
                   PlaceOfLastLine(assembly.source, "/src/prog.asc", 7, 4));
  EXPECT_EQ(console.Text(),
            "WARNING 509 in /src/prog.asc, line 7, Identifier will be truncated to 20 "
            "characters\n");
  ASSERT_EQ(LastErrors().size(), 1u);
  EXPECT_EQ(LastErrors()[0].column, 4);
  EXPECT_EQ(LastErrors()[0].number, 509);
  EXPECT_EQ(LastErrors()[0].text, "");
  EXPECT_TRUE(assembly.source.programList.GetAt(0).errors.empty());
}

TEST_F(ReportTest, PlaceOfARecordNamesItsFileThroughTheFileIndex) {
  // Any readable file serves as a source: this test's own.
  assembly.source.sources.push_back(std::make_unique<CSource>(assembly.source, __FILE__));
  assembly.source.programList.AddLine("line");
  assembly.source.programList.SetFileIndex(0);
  assembly.source.programList.SetLineNumber(5);
  assembly.source.programList.AddLine("line");
  assembly.source.programList.SetFileIndex(7);  // no such source
  assembly.source.programList.SetLineNumber(6);
  const CDiagnosticPlace known = PlaceOfRecord(assembly.source, 0, 3);
  EXPECT_EQ(known.file, assembly.source.sources[0]->fullPath);
  EXPECT_EQ(known.line, 5);
  EXPECT_EQ(known.column, 3);
  EXPECT_EQ(known.record, 0u);
  const CDiagnosticPlace unknown = PlaceOfRecord(assembly.source, 1, 4);
  EXPECT_EQ(unknown.file, "");
  EXPECT_EQ(unknown.line, 6);
}

TEST_F(ReportTest, WarningWithoutLineAndUnrecorded) {
  ReadLines(1);
  // A place with only a file prints no line part and leaves no entry, although the list has a line
  // that could hold one.
  ReportDiagnostic(assembly.source, kWarnUndefinedEntries, "", CDiagnosticPlace{"/src/prog.asc"});
  EXPECT_EQ(console.Text(), "WARNING 503 in /src/prog.asc, Undefined entry points found\n");
  EXPECT_TRUE(LastErrors().empty());
}

TEST_F(ReportTest, FatalPrintsTheComposedMessageAloneAndRecordsIt) {
  ReadLines(1);
  // Here the extra text joins the message without a comma, hence the two spaces before NOLIST. The
  // entry holds the whole composed message, with column -1 for no position.
  ReportFatal(assembly.source, 233, " NOLIST");
  ReportFatal(assembly.source, 225, "");
  EXPECT_EQ(console.Text(), "Repeated parameter not allowed:  NOLIST\nAssembly stopped\n");
  ASSERT_EQ(LastErrors().size(), 2u);
  EXPECT_EQ(LastErrors()[0].column, -1);
  EXPECT_EQ(LastErrors()[0].number, 233);
  EXPECT_EQ(LastErrors()[0].text, "Repeated parameter not allowed:  NOLIST");
  EXPECT_EQ(LastErrors()[1].text, "Assembly stopped");
}

TEST_F(ReportTest, FatalBeforeAnyLineIsPrintedButDropped) {
  // With an empty list both reports still print, and no line is created to hold them.
  ReportFatal(assembly.source, 2, "/src/missing.asc");
  ReportDiagnostic(assembly.source, kWarnDefaultBank, "",
                   PlaceOfLastLine(assembly.source, "/src/prog.asc", 1, 0));
  EXPECT_EQ(console.Text(),
            "Can not open file:  /src/missing.asc\n"
            "WARNING 510 in /src/prog.asc, line 1, Default bank is used\n");
  EXPECT_TRUE(assembly.source.programList.IsEmpty());
}

TEST_F(ReportTest, UnknownNumberPrintsAnEmptyText) {
  // A number without a message keeps the ", " separator, so the line ends in a blank.
  ReportDiagnostic(assembly.source, 8, "", CDiagnosticPlace{"f", 1});
  EXPECT_EQ(console.Text(), "ERROR 8 in f, line 1, \n");
}

struct ExceptionCase {
  const char* name;
  EExitStatus statusBefore;
  CKavrellException diagnostic;
  EExitStatus statusAfter;
  std::string console;
};

// The command line status is kept; the other starting statuses end as stopped. "Assembly stopped"
// follows the message, except for 225, whose own text it already is, and 229, which prints only
// its own line.
TEST(ReportExceptionTest, StatusAndStoppedLine) {
  const ExceptionCase cases[] = {
      {"command line", kExitCommandLine, CKavrellException(216, true), kExitCommandLine,
       "Illegal Option on command line\nAssembly stopped\n"},
      {"during the pass", kExitAssembled, CKavrellException(2, "/x/inc.asc", true),
       kExitStopped, "Can not open file:  /x/inc.asc\nAssembly stopped\n"},
      {"recoverable one reaching the driver", kExitAssembledWithErrors,
       CKavrellException(18, false), kExitStopped, "Illegal command syntax\nAssembly stopped\n"},
      {"error limit", kExitAssembled, CKavrellException(225, true), kExitStopped,
       "Assembly stopped\n"},
      {"user interrupt", kExitAssembled, CKavrellException(229, true), kExitStopped,
       "Assembly terminated by user\n"},
      {"already stopped", kExitStopped, CKavrellException(210, "/x/p.s19", true), kExitStopped,
       "Can not write file /x/p.s19\nAssembly stopped\n"},
  };
  for (const auto& c : cases) {
    // A new console and assembly for each row keep text, status and entries from carrying over.
    CStringConsole console;
    CAssembly assembly(console);
    assembly.source.programList.AddLine("line");
    assembly.status = c.statusBefore;
    ReportException(assembly, c.diagnostic);
    EXPECT_EQ(assembly.status, c.statusAfter) << c.name;
    EXPECT_EQ(console.Text(), c.console) << c.name;
    const CErrorInfoList errors =
        assembly.source.programList.GetAt(assembly.source.programList.GetTailPosition()).errors;
    // Guards the index below; a failure here ends the whole test, so later rows do not run.
    ASSERT_FALSE(errors.empty()) << c.name;
    EXPECT_EQ(errors[0].number, static_cast<int32_t>(c.diagnostic.Number())) << c.name;
  }
}

}  // namespace
