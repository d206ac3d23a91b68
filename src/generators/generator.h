#pragma once

#include <cstdint>
#include <string>

#include "source/atomicfilewriter.h"

class CAssembly;

// An output generator: owns one output file and knows how to fill it from the finished
// assembly. The driver creates it, sets its options, opens the file, calls Generate once
// and closes the file.
class CGenerator {
 public:
  explicit CGenerator(const CAssembly& assembly) : assembly_(assembly) {}
  virtual ~CGenerator();
  CGenerator(const CGenerator&) = delete;
  CGenerator& operator=(const CGenerator&) = delete;

  // Starts the file for writing (2 when it cannot be created).
  uint64_t Open(const std::string& fileName, CSetAsideFile* earlier = nullptr);
  virtual void Generate() = 0;
  // Closes the file once, which puts it in place under its name; a second call does
  // nothing. A generator destroyed before Close leaves no file: an output cut short by a
  // diagnostic never appears.
  void Close();

 protected:
  const CAssembly& assembly_;
  CAtomicFileWriter file_;
  uint64_t openedSize_ = 0;
  bool closed_ = false;
};
