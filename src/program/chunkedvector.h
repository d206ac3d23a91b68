#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// An append-only sequence stored in fixed-size chunks. Growing never moves an element, so
// references stay valid while it grows, and it never holds an old and a new copy of its
// storage at once the way a doubling vector does: the peak is the content plus one chunk.
template <typename T, size_t kChunkBits = 14>
class CChunkedVector {
 public:
  static constexpr size_t kChunkSize = size_t{1} << kChunkBits;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  T& operator[](size_t i) { return chunks_[i >> kChunkBits][i & (kChunkSize - 1)]; }
  const T& operator[](size_t i) const { return chunks_[i >> kChunkBits][i & (kChunkSize - 1)]; }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }

  T& push_back(const T& value) {
    if ((size_ & (kChunkSize - 1)) == 0 && (size_ >> kChunkBits) == chunks_.size()) {
      chunks_.push_back(std::make_unique<T[]>(kChunkSize));
    }
    T& slot = (*this)[size_];
    slot = value;
    ++size_;
    return slot;
  }
  void pop_back() { --size_; }

  void clear() {
    chunks_.clear();
    size_ = 0;
  }

 private:
  std::vector<std::unique_ptr<T[]>> chunks_;
  size_t size_ = 0;
};
