#include "source/source.h"

#include "driver/assembly.h"
#include "driver/kavrellexception.h"
#include "source/scaner.h"

CSource::CSource(CAssembly& assembly, const std::string& name)
    : nameAsWritten(name), fullPath(assembly.FullPathOf(name)) {
  // The file read is the one the full path names, so the name reported, the file read and
  // the folder the outputs go to are one, also where a '..' follows a symbolic link.
  std::string text = assembly.reader->Read(fullPath, name);
  if (text.empty()) Raise(kErrCannotOpenFile, name, true);
  identity = FileIdentity(fullPath);
  scanner_ = std::make_unique<CScaner>(assembly, std::move(text), fullPath);
}

CSource::~CSource() = default;
