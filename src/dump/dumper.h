#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "image/tabfile.h"

// The binary table files as text for people (aligned columns) or as JSON for scripts,
// with exactly the fields the files hold, in file order. A damaged file is shown as far
// as it was read; the text then ends with a line that says where and why, the JSON
// carries a "damage" object with the offset and the text.
//
// Texts of the files are bytes, read by one rule in both forms: each byte is the Latin-1
// character of its value, written in UTF-8. The text form shows the control characters
// (C0, DEL and C1) as \xNN and the backslash as \\, so that no byte of a file moves the
// columns or drives the terminal; JSON escapes what JSON must.
//
// A symbol table is dumped as it is walked: the file is read twice (for the column
// widths, then for the rows) and nothing is kept per record, so a dump of millions of
// labels needs the file and a buffer, no more.

// Where a dump goes: pieces collected in a buffer and handed on when it is full, to a
// C stream or appended to a string.
class CDumpOutput {
 public:
  explicit CDumpOutput(std::FILE* file) : file_(file) { buffer_.reserve(kBufferSize); }
  explicit CDumpOutput(std::string& text) : text_(&text) {}
  ~CDumpOutput() { Flush(); }
  CDumpOutput(const CDumpOutput&) = delete;
  CDumpOutput& operator=(const CDumpOutput&) = delete;

  void Append(std::string_view piece) {
    if (text_ != nullptr) {
      text_->append(piece);
      return;
    }
    if (buffer_.size() + piece.size() > kBufferSize) {
      Flush();
      // A piece as large as the buffer goes out as it is, not copied.
      if (piece.size() >= kBufferSize) {
        Write(piece);
        return;
      }
    }
    buffer_.append(piece);
  }
  void Append(char c) {
    if (text_ != nullptr) {
      text_->push_back(c);
      return;
    }
    if (buffer_.size() == kBufferSize) Flush();
    buffer_.push_back(c);
  }
  // Writes out what is buffered; false when the stream refused any of it.
  bool Flush();

 private:
  void Write(std::string_view piece);

  static constexpr size_t kBufferSize = 1 << 16;
  std::FILE* file_ = nullptr;
  std::string* text_ = nullptr;
  std::string buffer_;
  bool failed_ = false;
};

// Where reading stopped: `error` empty when the whole file was read.
struct CDumpDamage {
  std::string error;
  size_t offset = 0;
};

CDumpDamage DumpSymText(std::string_view bytes, CDumpOutput& out);
CDumpDamage DumpSymJson(std::string_view bytes, CDumpOutput& out);
CDumpDamage DumpTabText(std::string_view bytes, CDumpOutput& out);
CDumpDamage DumpTabJson(std::string_view bytes, CDumpOutput& out);

// The same into a string, for tests and fuzzers.
std::string SymText(std::string_view bytes);
std::string SymJson(std::string_view bytes);
std::string TabText(std::string_view bytes);
std::string TabJson(std::string_view bytes);
