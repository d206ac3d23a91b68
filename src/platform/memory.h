#pragma once

#include <cstddef>
#include <new>

// Memory for the large tables of a run (the symbol index, the label order and its sort,
// the chunks of the long lists), taken from the system in one piece rather than from the
// heap, zero-filled, and given back to the system whole. A block is laid out so that a
// system that backs large mappings by huge pages can do so for all of it. The memory is
// not part of the resident size until it is touched.

// Asks for the memory at `place` to be brought into the cache, without waiting for it.
inline void Prefetch(const void* place) { __builtin_prefetch(place); }

// Bytes from which a table is worth a piece of its own.
inline constexpr size_t kLargeBlockFrom = size_t{2} << 20;

// Raises std::bad_alloc when the system has no such piece to give. With `filled`, the
// caller is about to write all of it at once: the system may then provide every page
// before it returns, in one go rather than one fault a page.
void* AllocateLargeBlock(size_t bytes, bool filled = false);
// The pointer and size AllocateLargeBlock gave.
void FreeLargeBlock(void* block, size_t bytes) noexcept;

// Has the system provide the whole pages of [data, data + size) now, in one call, rather
// than one fault a page at their first touch. Advice only: false where the system has no
// such call (the pages then come at their first touch, as ever).
bool PrefaultBuffer(void* data, size_t size);

// An allocator for the standard containers: a request of kLargeBlockFrom bytes or more is
// a piece of its own, a smaller one comes from the heap.
template <typename T>
struct CLargeAllocator {
  using value_type = T;
  CLargeAllocator() = default;
  template <typename U>
  CLargeAllocator(const CLargeAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const size_t bytes = n * sizeof(T);
    // A container fills what it allocates at once, or nearly: it is written whole.
    if (bytes >= kLargeBlockFrom) return static_cast<T*>(AllocateLargeBlock(bytes, true));
    return static_cast<T*>(::operator new(bytes));
  }
  void deallocate(T* p, size_t n) noexcept {
    const size_t bytes = n * sizeof(T);
    if (bytes >= kLargeBlockFrom) {
      FreeLargeBlock(p, bytes);
    } else {
      ::operator delete(p);
    }
  }
  template <typename U>
  bool operator==(const CLargeAllocator<U>&) const noexcept {
    return true;
  }
};

// One block of AllocateLargeBlock, given back when it goes.
class CLargeBlock {
 public:
  explicit CLargeBlock(size_t bytes) : data_(AllocateLargeBlock(bytes)), size_(bytes) {}
  ~CLargeBlock() { FreeLargeBlock(data_, size_); }
  CLargeBlock(CLargeBlock&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  CLargeBlock& operator=(CLargeBlock&& other) noexcept {
    if (this != &other) {
      FreeLargeBlock(data_, size_);
      data_ = other.data_;
      size_ = other.size_;
      other.data_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }
  CLargeBlock(const CLargeBlock&) = delete;
  CLargeBlock& operator=(const CLargeBlock&) = delete;

  void* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};
