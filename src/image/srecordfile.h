#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An S-record file read line by line. Every line that starts like a record ("S" and a
// digit) becomes a CSRecord, damaged or not, so that the caller can say what was wrong
// where; a damaged record keeps what could be read of its address and data. Lines that
// are no record at all are kept as problems of their own.
//
// The reader accepts what any S-record writer may produce (any record width, S1/S2/S3
// data, LF or CR LF line ends, lower-case digits); whether the lines are exactly the
// ones the assembler writes is the caller's question.

struct CSRecord {
  int32_t line = 0;  // 1-based line number in the file
  int type = 0;      // the digit after "S"
  uint32_t address = 0;
  bool hasAddress = false;  // enough characters were there to read the address
  std::vector<uint8_t> data;
  std::string text;         // the line without its line end
  bool crlf = false;        // ended by carriage return and line feed
  bool lineEnd = false;     // ended by a line feed at all (the last line may not be)
  std::string problem;      // empty when the record is sound
};

// A line that is not a record.
struct CSRecordLineProblem {
  int32_t line = 0;
  std::string text;
};

struct CSRecordFile {
  std::vector<CSRecord> records;
  std::vector<CSRecordLineProblem> otherLines;  // non-empty lines that are no record
  // False when not one line starts like a record: the input is no S-record file.
  bool anyRecord = false;
};

// Address bytes of a record type: 2 for S0, S1, S5, S9; 3 for S2, S8; 4 for S3, S7; 0
// for the types that do not exist (S4, S6).
int SRecordAddressBytes(int type);

CSRecordFile ReadSRecords(std::string_view bytes);
