#pragma once

#include <string>
#include <string_view>

// What the scanner asks of the layers above it while it expands a macro call. The keyword
// table answers whether a word is reserved, the symbol table gives a macro's body; the
// scanner reaches them through these two questions and nothing else.

class CReservedWordLookup {
 public:
  // Whether the word, exactly as written, is a reserved word of the language.
  virtual bool IsReservedWord(std::string_view word) const = 0;

 protected:
  ~CReservedWordLookup() = default;
};

class CMacroLookup {
 public:
  // The body of the macro, valid until the macros are cleared; raises kErrMacroNotFound
  // (recoverable) when there is none.
  virtual std::string_view GetMacroBody(std::string_view name) const = 0;

 protected:
  ~CMacroLookup() = default;
};
