// Compiled by the architecture tests against the lexer's include root, as the lexer's own
// files are: a header of a folder below it must be found, one of the driver above it must
// not.
#ifdef KAVRELL_BACK_EDGE
#include "driver/kavrell.h"
#else
#include "source/scaner.h"
#endif

int main() { return 0; }
