#include <sys/mman.h>

#include <cstdlib>

#include "platform/memory.h"

void* AllocateLargeBlock(size_t bytes) {
#if defined(__EMSCRIPTEN__)
  // The browser's memory is one array: the heap is as good as any piece of it.
  void* block = std::calloc(bytes, 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
#else
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
  // Advice only: where huge pages are off or used up, the block has ordinary pages.
  ::madvise(block, bytes, MADV_HUGEPAGE);
#endif
  return block;
#endif
}

void FreeLargeBlock(void* block, size_t bytes) noexcept {
  if (block == nullptr) return;
#if defined(__EMSCRIPTEN__)
  (void)bytes;
  std::free(block);
#else
  ::munmap(block, bytes);
#endif
}
