#include "source/source.h"

#include "source/mapfile.h"
#include "source/scaner.h"

CSource::CSource(CAssembly& assembly, const std::string& name)
    : nameAsWritten(name), fullPath(FullPath(name)) {
  std::string text;
  {
    CMapFile file;
    file.Open(name, false);
    text = file.TakeContents();
    file.Close();
  }
  identity = FileIdentity(fullPath);
  scanner_ = std::make_unique<CScaner>(assembly, std::move(text), fullPath);
}

CSource::~CSource() = default;
