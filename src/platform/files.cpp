#include "platform/files.h"

bool CTemporaryFile::CloseOnto(const std::string& target) {
  if (!IsOpen()) return false;
  if (!CloseHandle() || !RenameReplacing(path_, target)) {
    Discard();
    return false;
  }
  path_.clear();
  return true;
}
