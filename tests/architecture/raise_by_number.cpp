// Compiled twice by the architecture tests: naming the message must compile, passing its
// bare number must not, so no raise site can go back to numbers.
#include "diagnostics/kavrellexception.h"

void RaiseSomething() {
#ifdef KAVRELL_BY_NUMBER
  Raise(313, false);
#else
  Raise(kErrDelimiterExpected, false);
#endif
}
