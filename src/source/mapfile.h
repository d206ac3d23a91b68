#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A file read whole or written sequentially. Read mode loads the whole content into
// memory and closes the file at once. Write mode is a buffered appender: bytes go out in
// order, the file's length is exactly the number of bytes appended, and bytes already
// written can be patched in place (the debugger table fills in its header last).
class CMapFile {
 public:
  CMapFile() = default;
  ~CMapFile();
  CMapFile(const CMapFile&) = delete;
  CMapFile& operator=(const CMapFile&) = delete;

  // Raises 2 "Can not open file: " with the name when the file cannot be opened or read,
  // or, in read mode, is empty. Returns the size of the file when opened.
  uint32_t Open(const std::string& name, bool write);
  // Read mode: the content.
  std::string_view Contents() const { return content_; }
  std::string TakeContents() { return std::move(content_); }

  void AppendText(std::string_view text);
  void AppendByte(uint8_t b);
  void AppendWord(uint16_t w);    // low byte first
  void AppendDWord(uint32_t d);   // least significant byte first
  // Overwrites already written bytes.
  void PatchBytes(uint32_t offset, const void* data, size_t size);

  uint32_t Size() const { return size_; }  // logical size: bytes appended so far
  const std::string& FileName() const { return name_; }
  // Flushes and closes; raises 210 "Can not write file" with the name on a write error.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  void Flush();

  std::string name_;
  std::string content_;  // read mode: the file; write mode: bytes not yet flushed
  int fd_ = -1;
  bool write_ = false;
  uint32_t size_ = 0;
  uint64_t flushed_ = 0;
};
