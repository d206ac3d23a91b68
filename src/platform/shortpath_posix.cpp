#include "platform/shortpath.h"

#include <cstddef>

#include "platform/ascii.h"

namespace {

// Characters that an 8.3 name cannot hold (besides the point, which separates the
// extension). Bytes above 127 are allowed, as the code pages of such names have them.
bool Excluded(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u < 0x20 || u == 0x7F) return true;
  switch (c) {
    case ' ': case '"': case '*': case '+': case ',': case '/': case ':': case ';':
    case '<': case '=': case '>': case '?': case '[': case '\\': case ']': case '|':
      return true;
    default:
      return false;
  }
}

bool IsValidShortName(std::string_view name) {
  size_t point = name.find('.');
  std::string_view base = name.substr(0, point);
  std::string_view ext = point == std::string_view::npos ? std::string_view() : name.substr(point + 1);
  if (base.empty() || base.size() > 8) return false;
  if (point != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  for (char c : base) {
    if (Excluded(c)) return false;
  }
  for (char c : ext) {
    if (c == '.' || Excluded(c)) return false;
  }
  return true;
}

}  // namespace

std::string ShortName(std::string_view component) {
  std::string result;
  if (IsValidShortName(component)) {
    for (char c : component) result.push_back(UpperAscii(c));
    return result;
  }
  // Blanks and leading points go first; the last remaining point then splits base and
  // extension.
  std::string cleaned;
  for (char c : component) {
    if (c == ' ') continue;
    if (c == '.' && cleaned.empty()) continue;
    cleaned.push_back(c);
  }
  size_t last = cleaned.rfind('.');
  std::string base;
  std::string ext;
  for (size_t i = 0; i < cleaned.size(); ++i) {
    char c = cleaned[i];
    if (last != std::string::npos && i == last) continue;
    bool inExt = last != std::string::npos && i > last;
    if (c == '.') continue;  // points inside the base name
    char shown = Excluded(c) ? '_' : UpperAscii(c);
    if (inExt) {
      if (ext.size() < 3) ext.push_back(shown);
    } else if (base.size() < 6) {
      base.push_back(shown);
    }
  }
  if (base.empty()) base.push_back('_');
  result = base;
  result.append("~1");
  if (!ext.empty()) {
    result.push_back('.');
    result.append(ext);
  }
  return result;
}

std::string ShortPath(std::string_view path) {
  std::string result;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    size_t end = slash == std::string_view::npos ? path.size() : slash;
    // Empty components (the root, a doubled or trailing separator) stay empty.
    if (end > start) result += ShortName(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    result.push_back('/');
    start = slash + 1;
  }
  return result;
}
