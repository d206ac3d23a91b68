#include "driver/comlineparser.h"

#include <string_view>

#include "diagnostics/kavrellexception.h"
#include "diagnostics/messages.h"
#include "kavrell/assembler.h"
#include "lexer/numbertext.h"
#include "platform/ascii.h"
#include "platform/paths.h"

namespace {

// Reads the value of a value option into its field; nullptr when the command line ended.
void SetValue(CAssemblerOptions& options, const COptionRow& option, const char* value) {
  if (value == nullptr) Raise(option.expected, true);
  // The same number forms as in the source; an empty value is 0 and left to the range
  // checks below.
  CNumberText number;
  switch (number.Parse(value)) {
    case CNumberText::kMalformed: Raise(option.expected, true);
    case CNumberText::kTooLarge: Raise(option.overflow, true);
    case CNumberText::kConverted: break;
  }
  const uint32_t n = number.Value();
  if (const EMessage refusal = option.Refusal(n); refusal != kMsgNone) Raise(refusal, true);
  options.*option.value = n;
}

constexpr size_t kMaxFileNamePart = 255;

bool IsAbsolutePath(const std::string& argument) {
  return argument.size() > 1 && argument[0] == '/' && argument.find('/', 1) != std::string::npos;
}

}  // namespace

void CComLineParser::Parse(int argc, const char* const* argv) {
  argumentCount = argc;
  arguments = argv;
  for (int i = 1; i < argc; ++i) {
    const std::string typed = argv[i] != nullptr ? argv[i] : "";
    const std::string upper = ToUpperAscii(typed);
    // An empty argument ends the command line.
    if (upper.empty()) return;
    // Options begin with '/'. So does every absolute path on this system; no option name
    // holds a second '/', so an argument that does is taken as the source file name.
    if (upper[0] != '/' || IsAbsolutePath(upper)) {
      if (sourceSeen_) Raise(kErrIllegalParameter, typed, true);
      SetSourceName(typed);
      sourceSeen_ = true;
      continue;
    }
    size_t found = kOptionCount;
    for (size_t k = 0; k < kOptionCount; ++k) {
      if (upper == kOptions[k].name) {
        found = k;
        break;
      }
    }
    if (found == kOptionCount) Raise(kErrIllegalOption, true);
    const COptionRow& option = kOptions[found];
    if (seen_[found]) Raise(kErrRepeatedOption, " " + std::string(option.name.substr(1)), true);
    if (option.TakesValue()) {
      ++i;
      SetValue(options, option, i < argc ? argv[i] : nullptr);
    } else {
      options.*option.flag = true;
    }
    seen_[found] = true;
  }
}

void CComLineParser::SetSourceName(const std::string& name) {
  sourceName = name;
  // The file-name part: a point in a directory name is no extension.
  const size_t slash = name.find_last_of("\\/:");
  std::string_view part(name);
  if (slash != std::string::npos) part.remove_prefix(slash + 1);
  part = part.substr(0, kMaxFileNamePart);
  const size_t dot = part.rfind('.');
  if (dot == std::string_view::npos) {
    baseName = name;
    sourceName = name + "." + MessageText(kMsgExtAsc);
  } else {
    const std::string_view extension = part.substr(dot + 1);
    if (extension.empty()) {
      // "prog." names the file exactly; the base keeps the point.
      baseName = name;
    } else {
      for (const EMessage text : kOutputExtensions) {
        if (EqualsIgnoringAsciiCase(extension, MessageText(text))) {
          Raise(kErrIllegalFileExtension, " " + std::string(extension), true);
        }
      }
      baseName = sourceName.substr(0, sourceName.rfind('.'));
    }
  }
  fullBasePath = FullPath(baseName);
}
