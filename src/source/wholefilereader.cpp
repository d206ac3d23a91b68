#include "source/wholefilereader.h"

#include "diagnostics/kavrellexception.h"
#include "platform/files.h"

uint64_t CWholeFileReader::Open(const std::string& name) {
  // An empty file has nothing to assemble: it is refused like an unreadable one.
  if (!ReadWholeFile(name, UINT32_MAX, content_).Read() || content_.empty()) {
    content_ = CFileBytes();
    Raise(kErrCannotOpenFile, name, true);
  }
  return content_.size();
}
