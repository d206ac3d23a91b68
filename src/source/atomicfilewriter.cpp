#include "source/atomicfilewriter.h"

#include <algorithm>
#include <cstring>

#include "diagnostics/kavrellexception.h"

CAtomicFileWriter::~CAtomicFileWriter() { Discard(); }

void CAtomicFileWriter::Discard() { temporary_.Discard(); }

void CAtomicFileWriter::Open(const std::string& name, CSetAsideFile* earlier) {
  Discard();
  name_ = name;
  content_.clear();
  pending_ = 0;
  capacity_ = 0;
  size_ = 0;
  flushed_ = 0;
  writtenEnd_ = 0;
  // A directory at the name could never be replaced by the file.
  if (IsDirectoryEntry(name)) Raise(kErrCannotOpenFile, name, true);
  if (!temporary_.CreateBeside(name, earlier)) Raise(kErrCannotOpenFile, name, true);
  content_.resize(kBufferSize);
  capacity_ = kBufferSize;
}

void CAtomicFileWriter::AppendLong(std::string_view text) {
  // Not opened (or its open refused): the text is only counted and kept, never written.
  if (capacity_ == 0) {
    content_.append(text);
    size_ += text.size();
    return;
  }
  while (!text.empty()) {
    const size_t take = std::min(text.size(), capacity_ - pending_);
    std::memcpy(content_.data() + pending_, text.data(), take);
    pending_ += take;
    size_ += take;
    text.remove_prefix(take);
    if (pending_ == capacity_) Flush();
  }
}

std::span<char> CAtomicFileWriter::MakeRoom(size_t size) {
  if (size > kBufferSize) Raise(kErrUnexpected, true);
  if (capacity_ == 0) {
    // Not opened: the room is at the end of the bytes kept, cut back to what is used.
    content_.resize(static_cast<size_t>(size_) + size);
    return std::span<char>(content_.data() + size_, size);
  }
  Flush();
  return std::span<char>(content_.data(), capacity_);
}

void CAtomicFileWriter::CommitKept(size_t size) {
  content_.resize(static_cast<size_t>(size_) + size);
  size_ += size;
}

void CAtomicFileWriter::AppendWord(uint16_t w) {
  AppendByte(static_cast<uint8_t>(w & 0xFF));
  AppendByte(static_cast<uint8_t>(w >> 8));
}

void CAtomicFileWriter::AppendDWord(uint32_t d) {
  AppendWord(static_cast<uint16_t>(d & 0xFFFF));
  AppendWord(static_cast<uint16_t>(d >> 16));
}

void CAtomicFileWriter::PatchBytes(uint64_t offset, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  // A patch past the end is refused whole, never half applied.
  if (offset > size_ || size > size_ - offset) Raise(kErrUnexpected, true);
  // The part already written out, in one write, then the part still buffered.
  if (offset < flushed_) {
    const size_t out = static_cast<size_t>(std::min<uint64_t>(size, flushed_ - offset));
    if (!temporary_.WriteAt(offset, bytes, out)) Raise(kErrCannotWriteFile, name_, true);
    writtenEnd_ = std::max(writtenEnd_, offset + out);
    offset += out;
    bytes += out;
    size -= out;
  }
  if (size > 0) std::memcpy(content_.data() + (offset - flushed_), bytes, size);
}

uint64_t CAtomicFileWriter::AppendSpace(uint64_t size) {
  const uint64_t at = size_;
  if (capacity_ == 0) {
    // Not opened: kept with the rest.
    content_.append(static_cast<size_t>(size), '\0');
    size_ += size;
    return at;
  }
  // The buffer goes out first; the space is never written but where it is patched.
  Flush();
  if (temporary_.Reused()) {
    // A file written over still holds its old bytes there: the zeros are written.
    const std::string zeros(static_cast<size_t>(std::min<uint64_t>(size, kBufferSize)), '\0');
    for (uint64_t done = 0; done < size;) {
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(size - done, zeros.size()));
      if (!temporary_.WriteAt(flushed_ + done, zeros.data(), piece)) {
        Raise(kErrCannotWriteFile, name_, true);
      }
      done += piece;
    }
    writtenEnd_ = flushed_ + size;
  }
  size_ += size;
  flushed_ += size;
  return at;
}

void CAtomicFileWriter::Flush() {
  if (pending_ == 0) return;
  if (!temporary_.WriteAt(flushed_, content_.data(), pending_)) {
    Raise(kErrCannotWriteFile, name_, true);
  }
  flushed_ += pending_;
  writtenEnd_ = flushed_;
  pending_ = 0;
}

void CAtomicFileWriter::Close() {
  if (!temporary_.IsOpen()) return;
  try {
    Flush();
    // A space at the end whose last bytes no patch reached: its last byte, written as
    // the zero it stands for, makes the length.
    if (writtenEnd_ < size_) {
      const char zero = 0;
      PatchBytes(size_ - 1, &zero, 1);
    }
    // A file written over may have been longer.
    if (temporary_.Reused() && !temporary_.SetLength(size_)) {
      Raise(kErrCannotWriteFile, name_, true);
    }
  } catch (...) {
    Discard();
    throw;
  }
  if (!temporary_.CloseOnto(name_)) Raise(kErrCannotWriteFile, name_, true);
}
