// Placeholder so the core links while the entry table is being written; replaced whole.
#include "microcode/entrypoint.h"

CEntryTable::CEntryTable(CMemoryAllocator& allocator) : allocator_(allocator) {}
