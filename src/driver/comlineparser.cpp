#include "driver/comlineparser.h"

#include <string_view>

#include "diagnostics/kavrellexception.h"
#include "diagnostics/messages.h"
#include "lexer/multidword.h"
#include "platform/paths.h"

namespace {

struct OptionRow {
  std::string_view name;  // what the upper-cased argument must equal
  bool takesValue;
};

// In the order an argument is tried against them.
constexpr OptionRow kOptions[] = {
    {"/NOLIST", false},   {"/NOSREC", false},   {"/NOTABLES", false},
    {"/HALT", false},     {"/SRECWIDTH", true}, {"/SRECTYPE", true},
    {"/SRECBASE", true},  {"/PAGELENGTH", true}, {"/MAXERRORS", true},
};

// The messages of a value option: no value or a malformed one, and a value too large
// for 32 bits.
struct ValueMessages {
  EMessage expected;
  EMessage overflow;
};

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return UpperAscii(a) == UpperAscii(b);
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
    const std::string upper = UpperAscii(typed);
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
    int found = -1;
    for (int k = 0; k < kOptionCount; ++k) {
      if (upper == kOptions[k].name) {
        found = k;
        break;
      }
    }
    if (found < 0) Raise(kErrIllegalOption, true);
    const auto option = static_cast<Option>(found);
    if (seen_[option]) {
      Raise(kErrRepeatedOption, " " + std::string(kOptions[option].name.substr(1)), true);
    }
    if (!kOptions[option].takesValue) {
      switch (option) {
        case kNoList: noList = 1; break;
        case kNoSrec: noSrec = 1; break;
        case kNoTables: noTables = 1; break;
        default: halt = 1; break;
      }
    } else {
      ++i;
      SetValue(option, i < argc ? argv[i] : nullptr);
    }
    seen_[option] = true;
  }
}

void CComLineParser::SetValue(Option option, const char* value) {
  ValueMessages messages{};
  switch (option) {
    case kSrecWidth: messages = {kErrSrecWidthExpected, kErrSrecWidthRange}; break;
    case kSrecType: messages = {kErrSrecTypeExpected, kErrSrecTypeRange}; break;
    case kSrecBase: messages = {kErrSrecBaseExpected, kErrSrecBaseRange}; break;
    case kPageLength: messages = {kErrPageLengthExpected, kErrPageLengthRange}; break;
    default: messages = {kErrMaxErrorsExpected, kErrMaxErrorsRange}; break;
  }
  if (value == nullptr) Raise(messages.expected, true);
  // The same number forms as in the source; an empty value is 0 and left to the range
  // checks below.
  CMultiDWord number;
  switch (number.Parse(value)) {
    case CMultiDWord::kMalformed: Raise(messages.expected, true);
    case CMultiDWord::kTooLarge: Raise(messages.overflow, true);
    case CMultiDWord::kConverted: break;
  }
  const uint32_t n = number.Value();
  switch (option) {
    case kSrecWidth:
      if (n < 16 || n > 80 || n % 2 != 0) Raise(kErrSrecWidthRange, true);
      srecWidth = n;
      break;
    case kSrecType:
      if (n < 1 || n > 3) Raise(kErrSrecTypeRange, true);
      srecType = n;
      break;
    case kSrecBase:
      if (n > 0xFFFFFFFEu) Raise(kErrSrecBaseRange, true);
      if (n % 2 != 0) Raise(kErrSrecBaseOdd, true);
      srecBase = n;
      break;
    case kPageLength:
      if (n < 10 || n > 255) Raise(kErrPageLengthRange, true);
      pageLength = n;
      break;
    default:
      if (n < 1 || n > 32767) Raise(kErrMaxErrorsRange, true);
      maxErrors = n;
      break;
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
      for (uint32_t text : {kMsgExtS19, kMsgExtSym, kMsgExtTab, kMsgExtLst}) {
        if (EqualsIgnoringCase(extension, MessageText(text))) {
          Raise(kErrIllegalFileExtension, " " + std::string(extension), true);
        }
      }
      baseName = sourceName.substr(0, sourceName.rfind('.'));
    }
  }
  fullSourcePath = FullPath(sourceName);
  fullBasePath = FullPath(baseName);
}
