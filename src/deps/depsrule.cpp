#include "deps/depsrule.h"

#include <new>
#include <unordered_set>

#include "driver/comlineparser.h"
#include "diagnostics/kavrellexception.h"
#include "diagnostics/messages.h"
#include "kavrell/assembler.h"
#include "source/filereader.h"

namespace {

// Hands every request on to the disk and notes each file it delivered, in reading order:
// exactly the files the assembly read, without the ones it refused before reading (a
// repeated %INCLUDE) or could not open.
class CRecordingReader final : public CFileReader {
 public:
  struct CRead {
    std::string nameAsWritten;
    std::string fullPath;
  };

  std::string Read(const std::string& fullPath, const std::string& nameAsWritten) const override {
    std::string text = disk_.Read(fullPath, nameAsWritten);
    if (!text.empty()) read_.push_back(CRead{nameAsWritten, fullPath});
    return text;
  }
  const std::vector<CRead>& FilesRead() const { return read_; }

 private:
  CDiskReader disk_;
  mutable std::vector<CRead> read_;
};

// A name in a message: control characters as \xNN.
std::string PrintableName(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      out += "\\x";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Escapes every name, or says which one cannot be escaped.
bool EscapeAll(const std::vector<std::string>& names, bool targets,
               std::vector<std::string>& escaped, std::string& error) {
  for (const std::string& name : names) {
    std::optional<std::string> written = MakeRuleName(name, targets);
    if (!written) {
      error = std::string("make and Ninja cannot both read back the ") +
              (targets ? "target " : "file ") + "name \"" + PrintableName(name) +
              "\" (a control character, one of \"&'*;<>?^`|=( " +
              (targets ? "or %, " : "") +
              "a backslash before $, # or :, or a backslash, blank or colon at the end)";
      return false;
    }
    escaped.push_back(std::move(*written));
  }
  return true;
}

}  // namespace

std::optional<std::string> MakeRuleName(std::string_view name, bool target) {
  std::string out;
  out.reserve(name.size() + 8);
  // A backslash at the end would join the name to what follows it in the rule; make
  // drops an escaped blank at the end, and Ninja keeps the backslash of a colon there.
  if (name.empty() || name.back() == '\\' || name.back() == ' ' || name.back() == ':') {
    return std::nullopt;
  }
  // make reads a name that begins with '~' as a home folder (~ alone, ~user), and has no
  // escape for it; Ninja takes it as it is.
  if (name.front() == '~') return std::nullopt;
  size_t backslashes = 0;  // the run of backslashes just before the current character
  for (const char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Bytes that end a name in Ninja's depfile reader whatever comes before them, or
    // that make reads as syntax: a recipe (';'), an order-only list ('|'), a variable
    // ('='), an archive member ('('), a wildcard ('*', '?').
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
    if (std::string_view("\"&'*;<>?^`|=(").find(c) != std::string_view::npos) {
      return std::nullopt;
    }
    // A target with '%' makes the rule a pattern rule, and Ninja keeps the backslash of
    // "\%": neither reads it back.
    if (c == '%' && target) return std::nullopt;
    switch (c) {
      case ' ':
        // 2n backslashes and a blank read back as n backslashes and a blank.
        out.append(backslashes, '\\');
        out += '\\';
        break;
      case '$':
      case '#':
      case ':':
        // make and Ninja disagree on what backslashes before these leave.
        if (backslashes != 0) return std::nullopt;
        out += c == '$' ? '$' : '\\';
        break;
      default:
        break;
    }
    out += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return out;
}

std::string FormatMakeRule(const std::vector<std::string>& targets,
                           const std::vector<std::string>& prerequisites) {
  std::string rule;
  for (size_t i = 0; i < targets.size(); ++i) {
    if (i != 0) rule += ' ';
    rule += targets[i];
  }
  rule += ':';
  for (size_t i = 0; i < prerequisites.size(); ++i) {
    if (i != 0) rule += " \\\n ";
    rule += ' ';
    rule += prerequisites[i];
  }
  rule += '\n';
  return rule;
}

CDependencyRule MakeDependencyRule(int argc, const char* const* argv, CRulePaths paths,
                                   CConsole& console) {
  CDependencyRule result;
  CRecordingReader reader;
  CAssembler assembler(console, &reader);
  CComLineParser comLine;
  // The command line as kavrell reads it, with its banner, its messages and its status;
  // only the old outputs stay where they are.
  try {
    console.Write(BannerText() + "\n");
    assembler.SetStatus(kExitCommandLine);
    comLine.Parse(argc, argv);
    if (comLine.sourceName.empty()) Raise(kErrNoSourceFileName, true);
    assembler.SetStatus(kExitAssembled);
  } catch (const CKavrellException& diagnostic) {
    assembler.ReportFatal(diagnostic.Number(), diagnostic.Extra());
    result.status = assembler.Status();
    return result;
  } catch (const std::bad_alloc&) {
    assembler.ReportFatal(kErrOutOfMemory, "");
    result.status = assembler.Status();
    return result;
  }
  assembler.Assemble(comLine.sourceName, comLine.AssemblyOptions());
  result.status = assembler.Status();
  if (result.status != 0) return result;

  const bool full = paths == CRulePaths::kFull;
  const std::string& base = full ? comLine.fullBasePath : comLine.baseName;
  std::vector<std::string> targets;
  if (!comLine.options.noSrec) targets.push_back(OutputName(base, kMsgExtS19));
  if (!comLine.options.noList) targets.push_back(OutputName(base, kMsgExtLst));
  if (!comLine.options.noTables) {
    targets.push_back(OutputName(base, kMsgExtSym));
    targets.push_back(OutputName(base, kMsgExtTab));
  }
  if (targets.empty()) {
    result.status = 1;
    result.error = "the options leave no output file to name as a target";
    return result;
  }
  std::vector<std::string> prerequisites;
  std::unordered_set<std::string> seen;
  for (const auto& file : reader.FilesRead()) {
    const std::string& name = full ? file.fullPath : file.nameAsWritten;
    if (seen.insert(name).second) prerequisites.push_back(name);
  }

  std::vector<std::string> escapedTargets;
  std::vector<std::string> escapedPrerequisites;
  if (!EscapeAll(targets, true, escapedTargets, result.error) ||
      !EscapeAll(prerequisites, false, escapedPrerequisites, result.error)) {
    result.status = 1;
    return result;
  }
  result.rule = FormatMakeRule(escapedTargets, escapedPrerequisites);
  return result;
}
