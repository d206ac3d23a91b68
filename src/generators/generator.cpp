#include "generators/generator.h"

CGenerator::~CGenerator() = default;

uint64_t CGenerator::Open(const std::string& fileName, CSetAsideFile* earlier) {
  file_.Open(fileName, earlier);
  closed_ = false;
  return openedSize_;
}

void CGenerator::Close() {
  if (closed_ || !file_.IsOpen()) return;
  // Marked first: a close that fails is not tried again.
  closed_ = true;
  file_.Close();
}
