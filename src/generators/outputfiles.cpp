/*
 * Builds output names from a base and clears old outputs by walking kOutputExtensions, either
 * ignoring failures or reporting the first file left.
 */
#include "generators/outputfiles.h"

#include "platform/paths.h"

std::string OutputName(const std::string& base, uint32_t extension) {
  return base + "." + MessageText(extension);
}

void DeleteGeneratedFiles(const std::string& base, CEarlierOutputs* earlier) {
  if (base.empty()) return;
  for (const EMessage extension : kOutputExtensions) {
    const std::string name = OutputName(base, extension);
    if (earlier != nullptr && extension == kMsgExtSym) {
      earlier->symbols.MoveAside(name);
    } else if (earlier != nullptr && extension == kMsgExtLst) {
      earlier->listing.MoveAside(name);
    } else {
      DeleteFileQuietly(name);
    }
  }
}

std::string RemoveGeneratedFiles(const std::string& base) {
  std::string kept;
  if (base.empty()) return kept;
  for (const EMessage extension : kOutputExtensions) {
    const std::string name = OutputName(base, extension);
    // DeleteFile stands first in the condition so that the remaining files are still tried after
    // one fails; a listing that stays is not reported.
    if (!DeleteFile(name) && kept.empty() && extension != kMsgExtLst) kept = name;
  }
  return kept;
}
