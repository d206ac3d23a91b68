// Placeholder so the core links while the allocator is being written; replaced whole.
#include "microcode/memoryallocator.h"

CMemoryAllocator::CMemoryAllocator() = default;
