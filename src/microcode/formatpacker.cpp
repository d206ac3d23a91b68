// Placeholder so the core links while the record is being written; replaced whole.
#include "microcode/formatpacker.h"

CFormatPacker::CFormatPacker(CAssembly& assembly) : assembly_(assembly) {}
