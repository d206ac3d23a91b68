#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Files as the assembler reads and writes them. Names are UTF-8; the bytes go to and from
// the disk unchanged, with no line-end translation on any system.

// Why a file could not be read whole.
enum class EReadFailure {
  kNone,
  kCannotOpen,  // `systemText` says why
  kDirectory,
  kNotRegular,  // a FIFO, a device, a socket
  kTooLong,     // more than the caller's limit
  kCannotRead,  // opened, then a read failed; `systemText` says why
};

struct CReadOutcome {
  EReadFailure failure = EReadFailure::kNone;
  std::string systemText;  // the system's own words for an open or read that failed
  bool Read() const { return failure == EReadFailure::kNone; }
};

// Asked after each piece read whether the bytes so far already decide the matter; the read
// then stops there and the bytes so far are the content.
using ReadEnough = std::function<bool(std::string_view)>;

// Reads the whole of a regular file into `content`, binary, never more than `limit` bytes.
// The name is opened first, without waiting (the open of a FIFO never blocks for a writer),
// and what was opened is then asked what it is: a directory, a FIFO or a device swapped in
// at the name after any earlier look is still refused, from the open handle. A file that
// grows while it is read is read on, up to the limit. While it is read, others may read the
// file but not write it. On failure `content` is empty.
CReadOutcome ReadWholeFile(const std::string& path, uint64_t limit, std::string& content,
                           const ReadEnough& enough = nullptr);
// The bytes of a file read whole, held either as a string or, for a large file, in memory
// that the read itself writes first, with no zero-fill before it. A string converts to it
// implicitly.
class CFileBytes {
 public:
  CFileBytes() = default;
  CFileBytes(std::string text) : text_(std::move(text)) {}  // NOLINT: implicit on purpose
  CFileBytes(std::unique_ptr<char[]> bytes, size_t size) : bytes_(std::move(bytes)), size_(size) {}

  std::string_view View() const {
    return bytes_ ? std::string_view(bytes_.get(), size_) : std::string_view(text_);
  }
  const char* data() const { return bytes_ ? bytes_.get() : text_.data(); }
  size_t size() const { return bytes_ ? size_ : text_.size(); }
  bool empty() const { return size() == 0; }
  // The bytes as a string: moved out when they are one, copied otherwise. Empty after.
  std::string TakeText();

 private:
  std::string text_;
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
};

// ReadWholeFile into bytes that are not filled before the read where the file is large and
// its size known; otherwise (or when the file changes size while it is read) the same read
// into a string as above.
CReadOutcome ReadWholeFile(const std::string& path, uint64_t limit, CFileBytes& content);
// Standard input, binary, read to its end or to one byte past `limit` (kTooLong).
CReadOutcome ReadStandardInput(uint64_t limit, std::string& content,
                               const ReadEnough& enough = nullptr);
// ReadWholeFile for a caller that needs only whether it worked.
inline bool ReadRegularFile(const std::string& path, uint64_t limit, std::string& content) {
  return ReadWholeFile(path, limit, content).Read();
}

// True when a directory itself (not a link to one) stands at the path.
bool IsDirectoryEntry(const std::string& path);

// Puts the file `from` at the name `to` in one step, replacing a file that stands there
// (a link is replaced, never followed). False when that fails; both names then stay as
// they were.
bool RenameReplacing(const std::string& from, const std::string& to);

// An earlier output moved out of the way under a fresh hidden name beside it: its name is
// free at once, as if it had been deleted, while its storage stays for the file that
// replaces it to write over. Writing over pages the system holds already costs a fraction
// of writing a new file, and deleting a large file costs its pages' release on the spot.
// Destroying it, or Remove, deletes it.
class CSetAsideFile {
 public:
  CSetAsideFile() = default;
  ~CSetAsideFile() { Remove(); }
  CSetAsideFile(const CSetAsideFile&) = delete;
  CSetAsideFile& operator=(const CSetAsideFile&) = delete;

  // Moves the file at `path` aside when it is a regular file with no other name; whatever
  // else stands there (a link, a file with a second name) is deleted as it stands, and so
  // is the file where it cannot be moved (or this system does not move files aside). True
  // when it was moved.
  bool MoveAside(const std::string& path);
  bool IsHeld() const { return !path_.empty(); }
  void Remove();

 private:
  friend class CTemporaryFile;
  std::string path_;
};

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

  // False when no such file can be made (the directory is not writable, say). Given a
  // file set aside, it is taken in place of the new one (and no longer held there) when
  // nothing would tell them apart but their content: a regular file of one name, on the
  // same volume, with the owner, group and permissions the new one was given and no
  // extended attributes on either. Its old bytes then stand until written over.
  bool CreateBeside(const std::string& target, CSetAsideFile* earlier = nullptr);
  bool IsOpen() const { return handle_ != kNoHandle; }
  // True when the file is an earlier one taken by CreateBeside: bytes not written still
  // hold the old content, and the length is set with SetLength.
  bool Reused() const { return reused_; }
  const std::string& Path() const { return path_; }
  // Writes all `size` bytes at `offset`; false when any of it fails.
  bool WriteAt(uint64_t offset, const char* data, size_t size);
  // Cuts the file (or extends it with zeros) to `length` bytes.
  bool SetLength(uint64_t length);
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
  bool reused_ = false;
};
