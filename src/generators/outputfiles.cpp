#include "generators/outputfiles.h"

#include "platform/paths.h"

std::string OutputName(const std::string& base, uint32_t extension) {
  return base + "." + MessageText(extension);
}

void DeleteGeneratedFiles(const std::string& base, CSetAsideFile* listing) {
  if (base.empty()) return;
  for (const EMessage extension : kOutputExtensions) {
    if (extension == kMsgExtLst && listing != nullptr) {
      listing->MoveAside(OutputName(base, extension));
    } else {
      DeleteFileQuietly(OutputName(base, extension));
    }
  }
}

std::string RemoveGeneratedFiles(const std::string& base) {
  std::string kept;
  if (base.empty()) return kept;
  for (const EMessage extension : kOutputExtensions) {
    const std::string name = OutputName(base, extension);
    if (!DeleteFile(name) && kept.empty() && extension != kMsgExtLst) kept = name;
  }
  return kept;
}
