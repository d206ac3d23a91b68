#include "generators/generator.h"

CGenerator::~CGenerator() {
  // A destructor must not throw; a failure to close here has no one left to report to,
  // and the driver has already deleted the outputs of a failed run.
  try {
    Close();
  } catch (...) {
  }
}

uint32_t CGenerator::Open(const std::string& fileName) {
  openedSize_ = file_.Open(fileName, true);
  closed_ = false;
  return openedSize_;
}

void CGenerator::Close() {
  if (closed_ || !file_.IsOpen()) return;
  // Marked first, so that a close that fails is not tried again by the destructor.
  closed_ = true;
  file_.Close();
}
