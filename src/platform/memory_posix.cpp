#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/memory.h"

#if defined(__EMSCRIPTEN__)

// The browser's memory is one array: the heap is as good as any piece of it.
void* AllocateLargeBlock(size_t bytes, bool) {
  void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void FreeLargeBlock(void* block, size_t) noexcept { std::free(block); }

bool PrefaultBuffer(void*, size_t) { return false; }

#else

namespace {

// The size of a huge page on the systems that have them (x86-64, and ARM64 with 4 KiB
// pages). A block starts on such a boundary and spans whole ones, so that a system that
// backs large mappings by huge pages of its own accord can back every page of it. The
// block is not advised to have them: where the system gives them only on advice, it also
// compacts memory to find them at the fault, and after a run of other programs through
// the page cache a million labels then took a third longer than with small pages.
constexpr size_t kHugePage = size_t{2} << 20;

size_t Rounded(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void* AllocateLargeBlock(size_t bytes, bool filled) {
  if (bytes == 0 || bytes > SIZE_MAX / 2) throw std::bad_alloc();
  const size_t size = Rounded(bytes);
  // A huge page more than asked for, to cut an aligned block out of.
  void* mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  if (aligned > start) ::munmap(mapped, aligned - start);
  const uintptr_t end = start + size + kHugePage;
  if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  void* block = reinterpret_cast<void*>(aligned);
  if (filled) PrefaultBuffer(block, size);
  return block;
}

void FreeLargeBlock(void* block, size_t bytes) noexcept {
  if (block != nullptr) ::munmap(block, Rounded(bytes));
}

bool PrefaultBuffer(void* data, size_t size) {
#if defined(MADV_POPULATE_WRITE)
  // The whole pages the buffer covers. A kernel before 5.14 refuses the advice.
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto from = reinterpret_cast<uintptr_t>(data);
  const uintptr_t begin = (from + page - 1) & ~(page - 1);
  const uintptr_t end = (from + size) & ~(page - 1);
  return end > begin &&
         ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0;
#else
  (void)data;
  (void)size;
  return false;
#endif
}

#endif
