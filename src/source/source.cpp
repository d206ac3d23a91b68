#include "source/source.h"

#include "diagnostics/kavrellexception.h"
#include "source/scaner.h"
#include "source/sourcecontext.h"

std::string CSource::FullPathOf(const CSourceContext& context, const std::string& name) {
  return context.FullPathOf(name);
}

CSource::CSource(CSourceContext& context, const std::string& name, std::string fullPath)
    : nameAsWritten(name), fullPath(std::move(fullPath)) {
  // The file read is the one the full path names, so the name reported, the file read and
  // the folder the outputs go to are one, also where a '..' follows a symbolic link.
  CFileBytes text = context.reader->ReadBytes(this->fullPath, name);
  if (text.empty()) Raise(kErrCannotOpenFile, name, true);
  size = text.size();
  identity = FileIdentity(this->fullPath);
  scanner_ = std::make_unique<CScaner>(context, std::move(text), this->fullPath);
}

CSource::~CSource() = default;
