#include "source/source.h"

#include "diagnostics/kavrellexception.h"
#include "source/scaner.h"
#include "source/sourcecontext.h"

CSource::CSource(CSourceContext& context, const std::string& name)
    : nameAsWritten(name), fullPath(context.FullPathOf(name)) {
  // The file read is the one the full path names, so the name reported, the file read and
  // the folder the outputs go to are one, also where a '..' follows a symbolic link.
  std::string text = context.reader->Read(fullPath, name);
  if (text.empty()) Raise(kErrCannotOpenFile, name, true);
  size = text.size();
  identity = FileIdentity(fullPath);
  scanner_ = std::make_unique<CScaner>(context, std::move(text), fullPath);
}

CSource::~CSource() = default;
