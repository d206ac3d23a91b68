#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/memory.h"

// An append-only sequence stored in fixed-size chunks. Growing never moves an element, so
// references stay valid while it grows, and it never holds an old and a new copy of its
// storage at once the way a doubling vector does: the peak is the content plus one chunk.
//
// The first few chunks come from the heap, so a short list costs no more than that; the
// chunks of a long one are carved from large blocks (see platform/memory.h), a few
// megabytes at a time.
//
// With kPagesAtOnce, a chunk carved from a block has its pages provided in one call before
// it is written, rather than one fault a page. The program list's line records measured
// faster so; the symbol table measured slower, so each list makes its own choice.
template <typename T, size_t kChunkBits = 14, bool kPagesAtOnce = false>
class CChunkedVector {
  static_assert(std::is_trivially_destructible_v<T>, "chunks are released without destructors");

 public:
  static constexpr size_t kChunkSize = size_t{1} << kChunkBits;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  T& operator[](size_t i) { return chunks_[i >> kChunkBits][i & (kChunkSize - 1)]; }
  const T& operator[](size_t i) const { return chunks_[i >> kChunkBits][i & (kChunkSize - 1)]; }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }

  T& push_back(const T& value) {
    if ((size_ & (kChunkSize - 1)) == 0 && (size_ >> kChunkBits) == chunks_.size()) AddChunk();
    T& slot = (*this)[size_];
    slot = value;
    ++size_;
    return slot;
  }
  void pop_back() { --size_; }

  // Room for up to `want` elements after the last, all in one chunk: where they go, with
  // `want` cut to how many fit. They belong to the sequence once Commit takes them.
  T* Room(size_t& want) {
    if ((size_ & (kChunkSize - 1)) == 0 && (size_ >> kChunkBits) == chunks_.size()) AddChunk();
    want = std::min(want, kChunkSize - (size_ & (kChunkSize - 1)));
    return &(*this)[size_];
  }
  void Commit(size_t count) { size_ += count; }

  void clear() {
    chunks_.clear();
    heapChunks_.clear();
    blocks_.clear();
    left_ = 0;
    size_ = 0;
  }

 private:
  // Chunks from the heap before the blocks begin, and the size of a block.
  static constexpr size_t kHeapChunks = 4;
  static constexpr size_t kBlockBytes = size_t{8} << 20;
  static constexpr size_t kChunksPerBlock =
      std::max<size_t>(1, kBlockBytes / (kChunkSize * sizeof(T)));

  void AddChunk() {
    chunks_.reserve(chunks_.size() + 1);
    if (chunks_.size() < kHeapChunks) {
      heapChunks_.push_back(std::make_unique<T[]>(kChunkSize));
      chunks_.push_back(heapChunks_.back().get());
      return;
    }
    if (left_ == 0) {
      blocks_.emplace_back(kChunksPerBlock * kChunkSize * sizeof(T));
      next_ = static_cast<T*>(blocks_.back().data());
      left_ = kChunksPerBlock;
    }
    if constexpr (kPagesAtOnce) PrefaultBuffer(next_, kChunkSize * sizeof(T));
    T* chunk = std::uninitialized_value_construct_n(next_, kChunkSize) - kChunkSize;
    next_ += kChunkSize;
    --left_;
    chunks_.push_back(chunk);
  }

  std::vector<T*> chunks_;
  std::vector<std::unique_ptr<T[]>> heapChunks_;
  std::vector<CLargeBlock> blocks_;
  T* next_ = nullptr;  // the next chunk of the last block, left_ of them still free
  size_t left_ = 0;
  size_t size_ = 0;
};
