#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

// A file written sequentially and put in place whole (its reading counterpart is
// CWholeFileReader).
//
// A buffered appender whose bytes go to a new temporary file in the directory of the name,
// created exclusively; Close renames it over the name once it is
// complete. So a reader of the name sees the old file or the whole new one, never a
// partial or mixed one; two runs writing the same name cannot interleave; and whatever
// stands at the name (a link, say) is replaced, never opened or followed. The file's
// length is exactly the number of bytes appended, and bytes already written can be
// patched in place (the debugger table fills in its header last). A file that is
// destroyed without a successful Close leaves nothing behind.
class CAtomicFileWriter {
 public:
  CAtomicFileWriter() = default;
  ~CAtomicFileWriter();
  CAtomicFileWriter(const CAtomicFileWriter&) = delete;
  CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;

  // Raises kErrCannotOpenFile with the name when no temporary file can be made beside it
  // or a directory stands at the name. An earlier output set aside is written over in
  // place of a new file where it can stand for one (see CTemporaryFile::CreateBeside).
  void Open(const std::string& name, CSetAsideFile* earlier = nullptr);

  // Appending copies into the pending bytes, which are written out whenever they fill
  // the buffer: a short text is one comparison and one copy.
  void AppendText(std::string_view text) {
    if (text.size() <= capacity_ - pending_) {
      if (!text.empty()) std::memcpy(content_.data() + pending_, text.data(), text.size());
      pending_ += text.size();
      size_ += text.size();
      if (pending_ == capacity_) Flush();
      return;
    }
    AppendLong(text);
  }
  void AppendByte(uint8_t b) {
    const char ch = static_cast<char>(b);
    AppendText(std::string_view(&ch, 1));
  }
  // For bytes made in place: the free part of the buffer, at least `size` bytes of it
  // (size at most kBufferSize), the pending bytes written out first when less is left.
  // Commit then appends the first `size` bytes written there; nothing else is appended in
  // between.
  std::span<char> Room(size_t size) {
    if (size <= capacity_ - pending_) {
      return std::span<char>(content_.data() + pending_, capacity_ - pending_);
    }
    return MakeRoom(size);
  }
  void Commit(size_t size) {
    if (capacity_ == 0) {
      CommitKept(size);
      return;
    }
    pending_ += size;
    size_ += size;
    if (pending_ == capacity_) Flush();
  }
  void AppendWord(uint16_t w);    // low byte first
  void AppendDWord(uint32_t d);   // least significant byte first
  // Overwrites already written bytes.
  void PatchBytes(uint64_t offset, const void* data, size_t size);
  // Appends size bytes to be filled in later by PatchBytes, zeros until then; returns
  // their offset. A part of a file whose pieces come out of their order is left so and
  // each piece patched in at its place.
  uint64_t AppendSpace(uint64_t size);

  uint64_t Size() const { return size_; }  // logical size: bytes appended so far
  const std::string& FileName() const { return name_; }
  // Flushes, closes and puts the file in place under its name; raises 210
  // "Can not write file" with the name when any of it fails, and the name is then left
  // as it was.
  void Close();
  bool IsOpen() const { return temporary_.IsOpen(); }

 private:
  // The buffer: this many bytes, allocated by Open. The kernel takes a file in fewer,
  // larger writes for less time a byte: a listing of 200 MB is written about a tenth
  // faster in writes of 1 MiB than of 64 KiB.
  static constexpr size_t kBufferSize = 1024 * 1024;

  // A text that does not fit what is left of the buffer.
  void AppendLong(std::string_view text);
  std::span<char> MakeRoom(size_t size);
  // Commit for a file not opened, whose bytes are all kept.
  void CommitKept(size_t size);
  void Flush();
  // Closes and removes the temporary file.
  void Discard();
  // In a file written over: [begin, end) holds new bytes now; and the zeros of every
  // space where none came.
  void MarkWritten(uint64_t begin, uint64_t end);
  void WriteZeros();
  static constexpr size_t kZeroPiece = 64 * 1024;

  std::string name_;
  CTemporaryFile temporary_;  // where the bytes go until Close
  // The buffer, whose first pending_ bytes are not yet written out; capacity_ is its size
  // once opened, 0 before.
  std::string content_;
  size_t pending_ = 0;
  size_t capacity_ = 0;
  uint64_t size_ = 0;
  uint64_t flushed_ = 0;
  // How far the bytes written to the file reach: short of size_ after a space at the end
  // whose last bytes were never patched, which Close then makes up.
  uint64_t writtenEnd_ = 0;
  // The parts of spaces in a file written over that no patch has reached, by their start.
  std::map<uint64_t, uint64_t> unwritten_;
};
