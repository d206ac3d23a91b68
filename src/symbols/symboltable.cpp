// Placeholder so the core links while the table is being written; replaced whole.
#include "symbols/symboltable.h"

CSymbolTable::CSymbolTable(CAssembly& assembly) : assembly_(assembly) {}
CSymbolTable::~CSymbolTable() = default;
