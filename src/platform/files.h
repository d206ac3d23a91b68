#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Files as the assembler reads and writes them. Names are UTF-8; the bytes go to and from
// the disk unchanged, with no line-end translation on any system.

// Reads the whole of a regular file into `content`. False when it cannot be opened or
// read, when something else stands at the name (a directory, a FIFO, a device: refused
// without waiting for it), or when it is longer than `limit` bytes. While it is read,
// others may read the file but not write it.
bool ReadRegularFile(const std::string& path, uint64_t limit, std::string& content);

// True when a directory itself (not a link to one) stands at the path.
bool IsDirectoryEntry(const std::string& path);

// Puts the file `from` at the name `to` in one step, replacing a file that stands there
// (a link is replaced, never followed). False when that fails; both names then stay as
// they were.
bool RenameReplacing(const std::string& from, const std::string& to);

// A new file beside a target, for writing the target's next content: created under a
// fresh name in the target's directory (so the final rename stays on one volume) and
// exclusively, so that a name that exists already, a link included, is never opened.
// Destroying it unfinished removes it.
class CTemporaryFile {
 public:
  CTemporaryFile() = default;
  ~CTemporaryFile() { Discard(); }
  CTemporaryFile(const CTemporaryFile&) = delete;
  CTemporaryFile& operator=(const CTemporaryFile&) = delete;

  // False when no such file can be made (the directory is not writable, say).
  bool CreateBeside(const std::string& target);
  bool IsOpen() const { return handle_ != kNoHandle; }
  const std::string& Path() const { return path_; }
  // Writes all `size` bytes at `offset`; false when any of it fails.
  bool WriteAt(uint64_t offset, const char* data, size_t size);
  // Closes the file and renames it onto `target` (RenameReplacing). False when either
  // fails; the temporary is then removed and the target left as it was.
  bool CloseOnto(const std::string& target);
  // Closes the file and removes it.
  void Discard();

 private:
  static constexpr intptr_t kNoHandle = -1;
  bool CloseHandle();

  std::string path_;
  intptr_t handle_ = kNoHandle;  // the system's descriptor or handle
};
