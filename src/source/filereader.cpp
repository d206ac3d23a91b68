/*
 * Delivers the whole text of a file, from disk or from texts held in memory, which take precedence
 * over the fallback reader. Failures are reported under the name as written, not the full path.
 */
#include "source/filereader.h"

#include "diagnostics/kavrellexception.h"
#include "source/mapfile.h"

std::string CDiskReader::Read(const std::string& fullPath,
                              const std::string& nameAsWritten) const {
  CMapFile file;
  try {
    file.Open(fullPath, false);
  } catch (const CKavrellException& diagnostic) {
    // The message names the file as the source wrote it.
    throw CKavrellException(diagnostic.Number(), nameAsWritten, diagnostic.IsFatal());
  }
  std::string text = file.TakeContents();
  file.Close();
  return text;
}

std::string CBufferReader::Read(const std::string& fullPath,
                                const std::string& nameAsWritten) const {
  // Paths match only when spelled identically.
  const auto found = texts_.find(fullPath);
  // The caller gets a copy, so the held text can be read again.
  if (found != texts_.end()) return found->second;
  if (fallback_ != nullptr) return fallback_->Read(fullPath, nameAsWritten);
  Raise(kErrCannotOpenFile, nameAsWritten, true);
}
