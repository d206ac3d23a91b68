#include "source/atomicfilewriter.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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
  unwritten_.clear();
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
    if (!unwritten_.empty()) MarkWritten(offset, offset + out);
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
  // A file written over still holds its old bytes there: what no patch reaches is
  // written as zeros at the close.
  if (temporary_.Reused() && size > 0) unwritten_.emplace(flushed_, flushed_ + size);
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

void CAtomicFileWriter::MarkWritten(uint64_t begin, uint64_t end) {
  // The first stretch that ends past begin: the one before the first that starts past it,
  // when that one reaches begin.
  auto it = unwritten_.upper_bound(begin);
  if (it != unwritten_.begin() && std::prev(it)->second > begin) --it;
  while (it != unwritten_.end() && it->first < end) {
    const auto [from, to] = *it;
    it = unwritten_.erase(it);
    if (from < begin) unwritten_.emplace(from, begin);
    if (to > end) it = unwritten_.emplace(end, to).first;
  }
}

void CAtomicFileWriter::WriteZeros() {
  const std::string zeros(kZeroPiece, '\0');
  for (const auto& [from, to] : unwritten_) {
    for (uint64_t at = from; at < to;) {
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(to - at, zeros.size()));
      if (!temporary_.WriteAt(at, zeros.data(), piece)) Raise(kErrCannotWriteFile, name_, true);
      at += piece;
    }
    writtenEnd_ = std::max(writtenEnd_, to);
  }
  unwritten_.clear();
}

void CAtomicFileWriter::Close() {
  if (!temporary_.IsOpen()) return;
  try {
    Flush();
    WriteZeros();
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
