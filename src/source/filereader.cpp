/*
 * Turns a full path into the file's bytes or a raised diagnostic: the disk reader does its work in
 * ReadBytes, which Read only converts to a string, while the buffer reader tries its held texts
 * before its fallback.
 */
#include "source/filereader.h"

#include "diagnostics/kavrellexception.h"
#include "source/wholefilereader.h"

std::string CDiskReader::Read(const std::string& fullPath,
                              const std::string& nameAsWritten) const {
  return ReadBytes(fullPath, nameAsWritten).TakeText();
}

CFileBytes CDiskReader::ReadBytes(const std::string& fullPath,
                                  const std::string& nameAsWritten) const {
  CWholeFileReader file;
  try {
    file.Open(fullPath);
  } catch (const CKavrellException& diagnostic) {
    // The message names the file as the source wrote it.
    throw CKavrellException(diagnostic.Number(), nameAsWritten, diagnostic.IsFatal());
  }
  return file.TakeBytes();
}

std::string CBufferReader::Read(const std::string& fullPath,
                                const std::string& nameAsWritten) const {
  // Paths are compared as exact strings, so another spelling of a held path misses and goes on to
  // the fallback.
  const auto found = texts_.find(fullPath);
  if (found != texts_.end()) return found->second;
  if (fallback_ != nullptr) return fallback_->Read(fullPath, nameAsWritten);
  Raise(kErrCannotOpenFile, nameAsWritten, true);
}
