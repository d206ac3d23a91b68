#pragma once

#include <string>
#include <utility>

#include "symbols/stelement.h"

// A macro body as stored by %MACRO; its name is its key in the symbol table.
class CMacro final : public CSTElement {
 public:
  explicit CMacro(std::string body) : body_(std::move(body)) {}
  const char* ClassName() const override { return "CMacro"; }
  bool IsMacro() const override { return true; }

  const std::string& Body() const { return body_; }

 private:
  std::string body_;
};
