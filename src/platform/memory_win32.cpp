#include <windows.h>

#include "platform/memory.h"

// Large pages on Windows need a privilege a user seldom holds: the block has ordinary
// pages, committed and zero-filled by the system as they are touched.
void* AllocateLargeBlock(size_t bytes, bool) {
  void* block = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// The pages of a buffer come at their first touch.
bool PrefaultBuffer(void*, size_t) { return false; }

void FreeLargeBlock(void* block, size_t bytes) noexcept {
  (void)bytes;
  if (block != nullptr) ::VirtualFree(block, 0, MEM_RELEASE);
}
