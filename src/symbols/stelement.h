#pragma once

// Base of the elements kept in the symbol table. Labels and macros share one key space
// and one map; the kind query tells them apart where a key could in principle hold either.
class CSTElement {
 public:
  virtual ~CSTElement() = default;
  virtual const char* ClassName() const = 0;
  virtual bool IsLabel() const { return false; }
  virtual bool IsMacro() const { return false; }

 protected:
  CSTElement() = default;
  CSTElement(const CSTElement&) = default;
  CSTElement& operator=(const CSTElement&) = default;
};
