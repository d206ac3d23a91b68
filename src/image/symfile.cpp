#include "image/symfile.h"

#include "image/symrecords.h"

CSymFile ReadSymFile(std::string_view bytes) {
  CSymFile file;
  CSymWalkEnd end = WalkSymRecords(
      bytes,
      [&](std::string_view name, uint32_t bank, uint32_t address, size_t offset) {
        file.labels.push_back({std::string(name), bank, address, offset});
      },
      [&](std::string_view name, std::string_view body, size_t offset) {
        file.macros.push_back({std::string(name), std::string(body), offset});
      });
  file.error = std::move(end.text);
  file.errorOffset = end.offset;
  return file;
}
