/*
 * Sets up the state one run shares, and frees the source texts while keeping the CSource entries
 * in the table.
 */
#include "source/sourcecontext.h"

#include "source/scaner.h"
#include "source/source.h"

CSourceContext::CSourceContext(CConsole& console_, const volatile std::sig_atomic_t* runFlag_)
    : console(console_), runFlag(runFlag_) {}

CSourceContext::~CSourceContext() = default;

void CSourceContext::ReleaseTexts() {
  for (auto& source : sources) {
    if (source) source->Scanner().ReleaseText();
  }
}
