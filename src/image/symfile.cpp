/*
 * Collects the records of a symbol table walk into strings of their own, so the result does not
 * depend on the input bytes staying alive.
 */
#include "image/symfile.h"

#include "image/symrecords.h"

CSymFile ReadSymFile(std::string_view bytes) {
  CSymFile file;
  CSymWalkEnd end = WalkSymRecords(
      bytes,
      [&](const symlayout::CLabelFields& label, size_t offset) {
        file.labels.push_back({label.As<std::string>(), offset});
      },
      [&](std::string_view name, std::string_view body, size_t offset) {
        file.macros.push_back({std::string(name), std::string(body), offset});
      });
  file.error = std::move(end.text);
  file.errorOffset = end.offset;
  return file;
}
