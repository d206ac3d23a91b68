#include "lsp/server.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "assembly/assembly.h"
#include "kavrell/assembler.h"
#include "lexer/keywordtable.h"
#include "microcode/formatdecoder.h"
#include "platform/paths.h"

using nlohmann::json;

namespace {

// Error codes of the protocol.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;

// Kinds of the protocol's enumerations.
constexpr int kSeverityError = 1;
constexpr int kSeverityWarning = 2;
constexpr int kSymbolFunction = 12;
constexpr int kSymbolConstant = 14;
constexpr int kSymbolEvent = 24;
constexpr int kCompletionFunction = 3;
constexpr int kCompletionKeyword = 14;
constexpr int kCompletionReference = 18;

// The directives, which are no reserved words.
constexpr const char* kDirectives[] = {"%TYPE", "%ORG", "%PAGE", "%ENTRY", "%INCLUDE",
                                       "%MACRO"};

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Hex(uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    out[static_cast<size_t>(i)] = kDigits[value & 15];
    value >>= 4;
  }
  return "$" + out;
}

// An integer of a message; anything else (a fraction, a number beyond 64 bits, a string)
// makes the parameters invalid.
int64_t IntegerOf(const json& value) {
  if (!value.is_number_integer() ||
      (value.is_number_unsigned() &&
       value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))) {
    throw json::type_error::create(302, "an integer is expected", nullptr);
  }
  return value.get<int64_t>();
}

json Position(int64_t line, int64_t character) {
  return {{"line", line}, {"character", character}};
}

json Range(int64_t line, int64_t begin, int64_t end) {
  return {{"start", Position(line, begin)}, {"end", Position(line, end)}};
}

// Walks one line from column to column, forwards; a column before the last one starts the
// walk again. Diagnostics of a line come in column order, so a line of many diagnostics
// costs its length once, not once per diagnostic.
class CLineWalker {
 public:
  explicit CLineWalker(std::string_view line) : line_(line) {}
  // The byte of a tab-expanded column (see ExpandedColumnToByte).
  size_t ByteOfColumn(int64_t column) {
    if (column < expanded_) {
      byte_ = 0;
      expanded_ = 0;
    }
    while (byte_ < line_.size()) {
      const int64_t next = line_[byte_] == '\t' ? (expanded_ / 8 + 1) * 8 : expanded_ + 1;
      if (column < next) break;
      ++byte_;
      expanded_ = next;
    }
    return byte_;
  }
  // The UTF-16 offset of a byte (see ByteToUtf16).
  int64_t Utf16Of(size_t byte) {
    byte = std::min(byte, line_.size());
    if (byte < unitByte_) {
      unitByte_ = 0;
      units_ = 0;
    }
    // The checkpoint stays on sequence boundaries; a byte inside a sequence counts it.
    for (;;) {
      if (unitByte_ >= byte) return units_;
      const auto [length, count] = Utf8SequenceAt(line_, unitByte_);
      if (unitByte_ + length > byte) return units_ + count;
      unitByte_ += length;
      units_ += count;
    }
  }

 private:
  std::string_view line_;
  size_t byte_ = 0;
  int64_t expanded_ = 0;
  size_t unitByte_ = 0;
  int64_t units_ = 0;
};

}  // namespace

// A file reader over the open buffers and the disk that keeps a copy of every text it
// served, so that the run's columns can be mapped back onto exactly the text it read.
class CServingReader final : public CFileReader {
 public:
  explicit CServingReader(const std::map<std::string, std::string>& buffers)
      : buffers_(buffers) {}
  std::string Read(const std::string& fullPath, const std::string& nameAsWritten) const override {
    const auto found = buffers_.find(fullPath);
    std::string text;
    if (found != buffers_.end()) {
      // An empty buffer is refused as the disk reader refuses an empty file.
      if (found->second.empty()) return disk_.Read("", nameAsWritten);
      text = found->second;
    } else {
      text = disk_.Read(fullPath, nameAsWritten);
    }
    served_.emplace(fullPath, CDocumentText(text));
    return text;
  }
  const CDocumentText* Served(const std::string& fullPath) const {
    const auto found = served_.find(fullPath);
    return found == served_.end() ? nullptr : &found->second;
  }

 private:
  const std::map<std::string, std::string>& buffers_;
  CDiskReader disk_;
  mutable std::map<std::string, CDocumentText> served_;
};

// One assembly of one program and what the server reads from it.
struct CProgramRun {
  std::string path;
  std::string workingDirectory;
  std::map<std::string, std::string> buffers;  // the open documents' texts it read from
  CStringConsole console;
  std::unique_ptr<CServingReader> reader;
  std::unique_ptr<CAssembler> assembler;
  std::vector<CSourceFileInfo> files;
  std::vector<CDiagnostic> diagnostics;
  std::vector<CSourcePlace> places;
  std::vector<CPlacedWord> words;
  std::vector<CLabelSymbol> labels;
  std::vector<CMacroSymbol> macros;

  int32_t IndexOf(const std::string& file) const {
    for (size_t i = 0; i < files.size(); ++i) {
      if (files[i].fullPath == file) return static_cast<int32_t>(i);
    }
    return -1;
  }
  const CDocumentText* Text(int32_t fileIndex) const {
    if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= files.size()) return nullptr;
    return reader->Served(files[static_cast<size_t>(fileIndex)].fullPath);
  }
  // The line of the %TYPE statement in the main file, 0-based; 0 when there is none.
  int32_t TypeLine() const {
    for (const CSourcePlace& place : places) {
      if (place.kind == CSourcePlace::Kind::kType && place.fileIndex == 0) return place.line - 1;
    }
    return 0;
  }
};

namespace {

// A code word read back: its format, the statement that gives it (targets named by the
// labels of its bank) and the fields it sets.
std::string DescribeWord(const CProgramRun& run, const CPlacedWord& placed) {
  const bool vep1 = run.assembler->Context().allocator.IsVep1();
  const CDecodedWord decoded = DecodeWord(placed.word, vep1, [&](uint32_t address) {
    for (const CLabelSymbol& label : run.labels) {
      if (label.bank == placed.bank && static_cast<uint32_t>(label.address) == address) {
        return label.name;
      }
    }
    return "L_" + Hex(address, 3).substr(1);
  });
  std::string out = ", format " + std::to_string(decoded.format);
  if (decoded.expressible) {
    out += "\n```kavrell\n" + decoded.statement + "\n```";
  } else if (!decoded.problem.empty()) {
    out += "\n\n" + decoded.problem;
  }
  for (const CDecodedField& field : decoded.fields) {
    out += "\n- " + field.name + ": " + std::to_string(field.value);
    if (!field.text.empty()) out += " (" + field.text + ")";
  }
  return out;
}

// What a line holds in the ROM: the words whose statements run over it, and the entry
// slots of the %ENTRY declaration it is part of.
std::string DescribeLine(const CProgramRun& run, int32_t fileIndex, int32_t line,
                         const CDocumentText& text) {
  // A line of many macro calls can hold hundreds of words: the first few stand for them.
  constexpr int kShownWords = 16;
  std::string out;
  int words = 0;
  for (const CPlacedWord& word : run.words) {
    const int32_t first = word.firstLine > 0 ? word.firstLine : word.lastLine;
    if (word.fileIndex != fileIndex || line < first || line > word.lastLine) continue;
    if (++words > kShownWords) continue;
    if (!out.empty()) out += "\n\n";
    out += "bank " + std::to_string(word.bank) + ", address " +
           Hex(static_cast<uint32_t>(word.address), 3) + " (ROM " + Hex(word.romAddress, 3) +
           "): word `" + Hex(word.word, 8) + "`";
    out += DescribeWord(run, word);
  }
  if (words > kShownWords) {
    out += "\n\nand " + std::to_string(words - kShownWords) + " more words";
  }
  // The %ENTRY statement around the line, by its first line and its full stop.
  int32_t entryFirst = -1;
  int32_t entryLast = -1;
  for (const CSourcePlace& place : run.places) {
    if (place.kind != CSourcePlace::Kind::kEntry || place.fileIndex != fileIndex ||
        place.line > line) {
      continue;
    }
    const size_t from = text.OffsetOf({place.line - 1, 0}) +
                        ExpandedColumnToByte(text.Line(static_cast<size_t>(place.line - 1)),
                                             place.column);
    const auto last = static_cast<int32_t>(text.PositionOf(StatementEnd(text.Text(), from)).line + 1);
    if (last >= line) {
      entryFirst = place.line;
      entryLast = last;
    }
  }
  if (entryFirst < 0) return out;
  const CAssembly& assembly = run.assembler->Context();
  bool inDeclaration = false;
  for (const CEntryPoint& entry : assembly.allocator.Entries().DeclaredEntries()) {
    if (entry.refLine != kNoPosition) {
      inDeclaration = false;
      if (entry.refLine < assembly.programList.GetCount()) {
        const CInnerFormat& record = assembly.programList.GetAt(entry.refLine);
        inDeclaration = record.fileIndex == fileIndex && record.lineNumber >= entryFirst &&
                        record.lineNumber <= entryLast;
      }
    }
    if (!inDeclaration) continue;
    const auto rom = static_cast<uint32_t>(entry.address) & 0x7FF;
    if (!out.empty()) out += "\n\n";
    out += "entry bank " + std::to_string(rom / 512) + ", address " + Hex(rom % 512, 3) +
           (entry.half == 0 ? ", even" : ", odd") + " half: `" + Hex(entry.word & 0xFFFF, 4) +
           "`";
    const std::string& name = entry.half == 0 ? entry.evenName : entry.oddName;
    if (!name.empty()) out += " (" + name + ")";
  }
  return out;
}

}  // namespace

std::string UriToPath(const std::string& uri) {
  std::string rest = uri;
  if (rest.rfind("file://", 0) == 0) {
    rest = rest.substr(7);
    // An authority before the path (file://host/path) is dropped.
    if (!rest.empty() && rest[0] != '/') {
      const size_t slash = rest.find('/');
      rest = slash == std::string::npos ? "/" : rest.substr(slash);
    }
  }
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(rest[i]);
    }
  }
  return FullPath(out, "/");
}

std::string PathToUri(const std::string& path) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) != 0 || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 15]);
    }
  }
  return out;
}

CIncomingMessage ParseMessage(const std::string& body) {
  constexpr int kMaxDepth = 256;
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return {};
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  CIncomingMessage message;
  message.value = json::parse(body, nullptr, false);
  message.valid = !message.value.is_discarded();
  return message;
}

CLspServer::CLspServer(Sender send) : send_(std::move(send)) {}
CLspServer::~CLspServer() = default;

void CLspServer::Reply(const json& id, json result) {
  send_({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void CLspServer::ReplyError(const json& id, int code, const std::string& message) {
  send_({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void CLspServer::Notify(const std::string& method, json params) {
  send_({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

void CLspServer::Handle(const CIncomingMessage& message) {
  if (!message.valid) {
    ReplyError(nullptr, kParseError, "the message is no JSON");
    return;
  }
  const json& value = message.value;
  if (!value.is_object()) {
    ReplyError(nullptr, kInvalidRequest, "a message is a JSON object");
    return;
  }
  const auto idIt = value.find("id");
  const bool hasId = idIt != value.end();
  json id = hasId ? *idIt : json(nullptr);
  if (hasId && !id.is_string() && !id.is_number_integer()) {
    ReplyError(nullptr, kInvalidRequest, "the id is a number or a string");
    return;
  }
  const auto methodIt = value.find("method");
  if (methodIt == value.end()) {
    // A response to a request of ours; this server sends none.
    if (!hasId) ReplyError(nullptr, kInvalidRequest, "a message needs a method");
    return;
  }
  if (!methodIt->is_string()) {
    if (hasId) ReplyError(id, kInvalidRequest, "the method is a string");
    return;
  }
  const std::string method = *methodIt;
  const json params = value.contains("params") ? value["params"] : json::object();

  if (method == "exit") {
    exitRequested_ = true;
    return;
  }
  if (!hasId) {
    // Notifications: nothing is answered, not even an error.
    if (!initialized_ || shutdown_) return;
    try {
      if (method == "textDocument/didOpen") {
        DidOpen(params);
      } else if (method == "textDocument/didChange") {
        DidChange(params);
      } else if (method == "textDocument/didClose") {
        DidClose(params);
      } else if (method == "textDocument/didSave") {
        DidSave(params);
      }
    } catch (const json::exception&) {
      // Malformed parameters of a notification can only be ignored.
    }
    return;
  }

  if (method == "initialize") {
    if (initialized_) {
      ReplyError(id, kInvalidRequest, "initialize was sent twice");
      return;
    }
    try {
      Reply(id, Initialize(params));
    } catch (const json::exception& error) {
      ReplyError(id, kInvalidParams, error.what());
    }
    return;
  }
  if (!initialized_) {
    ReplyError(id, kServerNotInitialized, "initialize comes first");
    return;
  }
  if (shutdown_) {
    ReplyError(id, kInvalidRequest, "the server was shut down");
    return;
  }
  try {
    if (method == "shutdown") {
      shutdown_ = true;
      Reply(id, nullptr);
    } else if (method == "textDocument/definition") {
      Reply(id, Definition(params));
    } else if (method == "textDocument/references") {
      Reply(id, References(params));
    } else if (method == "textDocument/hover") {
      Reply(id, Hover(params));
    } else if (method == "textDocument/documentSymbol") {
      Reply(id, DocumentSymbols(params));
    } else if (method == "textDocument/completion") {
      Reply(id, Completion(params));
    } else {
      ReplyError(id, kMethodNotFound, "unknown method " + method);
    }
  } catch (const json::exception& error) {
    ReplyError(id, kInvalidParams, error.what());
  } catch (const std::exception& error) {
    ReplyError(id, kInternalError, error.what());
  }
}

json CLspServer::Initialize(const json& params) {
  if (!params.is_object()) throw json::type_error::create(302, "params must be an object", nullptr);
  std::string rootUri;
  if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array() &&
      !params["workspaceFolders"].empty()) {
    rootUri = params["workspaceFolders"][0].at("uri").get<std::string>();
  } else if (params.contains("rootUri") && params["rootUri"].is_string()) {
    rootUri = params["rootUri"].get<std::string>();
  } else if (params.contains("rootPath") && params["rootPath"].is_string()) {
    root_ = FullPath(params["rootPath"].get<std::string>(), "/");
  }
  if (!rootUri.empty()) root_ = UriToPath(rootUri);
  if (params.contains("initializationOptions") && params["initializationOptions"].is_object()) {
    const json& options = params["initializationOptions"];
    // The command line's range for /MAXERRORS.
    const int64_t maxErrors =
        options.contains("maxErrors") ? IntegerOf(options["maxErrors"]) : int64_t{100};
    if (maxErrors >= 1 && maxErrors <= 32767) maxErrors_ = static_cast<uint32_t>(maxErrors);
    halt_ = options.value("halt", false);
  }
  initialized_ = true;
  return {
      {"capabilities",
       {{"positionEncoding", "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"hoverProvider", true},
        {"documentSymbolProvider", true},
        {"completionProvider", {{"triggerCharacters", {"@", "%"}}}}}},
      {"serverInfo", {{"name", "kavrell-lsp"}, {"version", "5.0"}}},
  };
}

const CLspServer::Document* CLspServer::DocumentOf(const json& params, std::string& path) const {
  path = UriToPath(params.at("textDocument").at("uri").get<std::string>());
  const auto found = documents_.find(path);
  return found == documents_.end() ? nullptr : &found->second;
}

void CLspServer::MarkStale(const std::string& path) {
  for (const auto& [program, run] : runs_) {
    if (program == path || run->IndexOf(path) >= 0) stale_.insert(program);
  }
  stale_.insert(path);  // a new program has no run yet; Flush drops it when it is none
  publishDue_ = true;
}

void CLspServer::DidOpen(const json& params) {
  const json& item = params.at("textDocument");
  const std::string uri = item.at("uri").get<std::string>();
  const std::string path = UriToPath(uri);
  Document& document = documents_[path];
  document.uri = uri;
  document.text.Assign(item.at("text").get<std::string>());
  document.version = item.contains("version") ? IntegerOf(item["version"]) : 0;
  MarkStale(path);
}

void CLspServer::DidChange(const json& params) {
  std::string path;
  DocumentOf(params, path);
  const auto found = documents_.find(path);
  if (found == documents_.end()) return;
  Document& document = found->second;
  for (const json& change : params.at("contentChanges")) {
    const std::string text = change.at("text").get<std::string>();
    if (!change.contains("range")) {
      document.text.Assign(text);
      continue;
    }
    const json& range = change["range"];
    const CTextPosition start{IntegerOf(range.at("start").at("line")),
                              IntegerOf(range.at("start").at("character"))};
    const CTextPosition end{IntegerOf(range.at("end").at("line")),
                            IntegerOf(range.at("end").at("character"))};
    document.text.Replace(start, end, text);
  }
  const json& identifier = params.at("textDocument");
  if (identifier.contains("version")) document.version = IntegerOf(identifier["version"]);
  MarkStale(path);
}

void CLspServer::DidClose(const json& params) {
  std::string path;
  DocumentOf(params, path);
  if (documents_.erase(path) == 0) return;
  MarkStale(path);
}

void CLspServer::DidSave(const json& params) {
  std::string path;
  DocumentOf(params, path);
  // The disk changed: the folders' programs may have, too.
  folderPrograms_.clear();
  MarkStale(path);
}

std::string CLspServer::WorkingDirectoryFor(const std::string& path) const {
  if (!root_.empty()) return root_;
  return std::filesystem::path(path).parent_path().string();
}

std::string CLspServer::TextOf(const std::string& path) const {
  const auto found = documents_.find(path);
  if (found != documents_.end()) return found->second.text.Text();
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> CLspServer::FolderPrograms(const std::string& folder) {
  const auto cached = folderPrograms_.find(folder);
  if (cached != folderPrograms_.end()) return cached->second;
  std::vector<std::string> programs;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code entryError;
    if (!entry.is_regular_file(entryError)) continue;
    const std::string name = entry.path().filename().string();
    if (name.size() < 4 || Upper(name.substr(name.size() - 4)) != ".ASC") continue;
    const std::string path = FullPath(entry.path().string(), "/");
    if (!IsOpen(path) && StartsWithType(TextOf(path))) programs.push_back(path);
  }
  std::sort(programs.begin(), programs.end());
  folderPrograms_[folder] = programs;
  return programs;
}

void CLspServer::RunProgram(const std::string& path) {
  auto run = std::make_unique<CProgramRun>();
  run->path = path;
  run->workingDirectory = WorkingDirectoryFor(path);
  for (const auto& [file, document] : documents_) run->buffers[file] = document.text.Text();
  run->reader = std::make_unique<CServingReader>(run->buffers);
  run->assembler = std::make_unique<CAssembler>(run->console, run->reader.get(), &runFlag_);
  CAssemblerOptions options;
  options.workingDirectory = run->workingDirectory;
  options.maxErrors = maxErrors_;
  options.halt = halt_;
  run->assembler->Assemble(path, options);
  run->files = run->assembler->Files();
  run->diagnostics = run->assembler->Diagnostics();
  run->places = run->assembler->Places();
  run->words = run->assembler->Words();
  run->labels = run->assembler->Labels();
  run->macros = run->assembler->Macros();
  runs_[path] = std::move(run);
}

std::vector<const CProgramRun*> CLspServer::CurrentRuns() {
  // The open programs, and for the other open documents the folder programs that
  // include them.
  std::vector<std::string> programs;
  std::set<std::string> others;
  for (const auto& [path, document] : documents_) {
    if (StartsWithType(document.text.Text())) {
      programs.push_back(path);
    } else {
      others.insert(path);
    }
  }
  std::set<std::string> candidates(programs.begin(), programs.end());
  for (const std::string& other : others) {
    const std::string folder = !root_.empty() ? root_
                                              : std::filesystem::path(other).parent_path().string();
    for (const std::string& program : FolderPrograms(folder)) candidates.insert(program);
  }
  for (const std::string& program : candidates) {
    if (runs_.count(program) == 0 || stale_.count(program) != 0) RunProgram(program);
  }
  stale_.clear();
  // Runs of programs that are no longer wanted are dropped.
  for (auto it = runs_.begin(); it != runs_.end();) {
    it = candidates.count(it->first) == 0 ? runs_.erase(it) : std::next(it);
  }
  std::vector<const CProgramRun*> runs;
  for (const std::string& program : candidates) {
    const CProgramRun& run = *runs_[program];
    bool wanted = IsOpen(program) && StartsWithType(TextOf(program));
    for (const std::string& other : others) wanted = wanted || run.IndexOf(other) >= 0;
    if (wanted) runs.push_back(&run);
  }
  return runs;
}

void CLspServer::Flush() {
  if (!HasPendingWork()) return;
  const auto runs = CurrentRuns();
  Publish(runs);
  publishDue_ = false;
}

void CLspServer::Publish(const std::vector<const CProgramRun*>& runs) {
  // Diagnostics by file; a file several programs include shows each diagnostic once.
  std::map<std::string, json> byFile;
  std::set<std::string> seen;  // of the runs before

  for (const auto& [path, document] : documents_) byFile[path] = json::array();
  for (const CProgramRun* run : runs) {
    const bool programOpen = IsOpen(run->path);
    if (programOpen) {
      for (const auto& file : run->files) byFile.try_emplace(file.fullPath, json::array());
      byFile.try_emplace(run->path, json::array());
    }
    std::unordered_map<int64_t, std::unique_ptr<CLineWalker>> walkers;
    std::set<std::string> ofThisRun;
    const CDocumentText empty;
    for (const CDiagnostic& diagnostic : run->diagnostics) {
      int32_t fileIndex = diagnostic.fileIndex < 0 ? 0 : diagnostic.fileIndex;
      const std::string file = static_cast<size_t>(fileIndex) < run->files.size()
                                   ? run->files[static_cast<size_t>(fileIndex)].fullPath
                                   : run->path;
      if (!programOpen && !IsOpen(file)) continue;
      const CDocumentText* text = run->Text(fileIndex);
      if (text == nullptr) text = &empty;
      json range;
      if (diagnostic.line >= 1) {
        const auto line = static_cast<size_t>(diagnostic.line - 1);
        const std::string_view raw = text->Line(line);
        if (diagnostic.column >= 0) {
          auto& walker = walkers[(int64_t{fileIndex} << 32) | diagnostic.line];
          if (!walker) walker = std::make_unique<CLineWalker>(raw);
          const size_t byte = walker->ByteOfColumn(diagnostic.column);
          auto [begin, end] = TokenAt(raw, byte);
          if (end == begin && begin < raw.size()) ++end;
          const int64_t from = walker->Utf16Of(begin);
          range = Range(static_cast<int64_t>(line), from, walker->Utf16Of(end));
        } else {
          // A fatal diagnostic stands for the whole line it arose on.
          size_t begin = 0;
          while (begin < raw.size() && (raw[begin] == ' ' || raw[begin] == '\t')) ++begin;
          range = Range(static_cast<int64_t>(line), ByteToUtf16(raw, begin),
                        ByteToUtf16(raw, raw.size()));
        }
      } else {
        // No line: the warnings about the entry table go on the %TYPE statement; a fatal
        // diagnostic before any line was read on the first line.
        const int32_t line = diagnostic.fileIndex == 0 ? run->TypeLine() : 0;
        const std::string_view raw = text->Line(static_cast<size_t>(line));
        size_t begin = 0;
        while (begin < raw.size() && (raw[begin] == ' ' || raw[begin] == '\t')) ++begin;
        const auto [from, to] = TokenAt(raw, begin);
        range = Range(line, ByteToUtf16(raw, from), ByteToUtf16(raw, std::max(to, from)));
      }
      std::string message = diagnostic.text;
      if (!diagnostic.extra.empty() && diagnostic.kind != CDiagnostic::Kind::kFatal) {
        message += ", " + diagnostic.extra;
      }
      json item = {{"range", range},
                   {"severity", diagnostic.kind == CDiagnostic::Kind::kWarning ? kSeverityWarning
                                                                               : kSeverityError},
                   {"code", diagnostic.number},
                   {"source", "kavrell"},
                   {"message", message}};
      std::string key = file + "\n" + item.dump(-1, ' ', false, json::error_handler_t::replace);
      if (seen.count(key) != 0) continue;
      ofThisRun.insert(std::move(key));
      byFile[file].push_back(std::move(item));
    }
    seen.merge(ofThisRun);
  }
  std::set<std::string> shown;
  for (auto& [file, diagnostics] : byFile) {
    const auto open = documents_.find(file);
    const std::string uri = open != documents_.end() ? open->second.uri : PathToUri(file);
    json params = {{"uri", uri}, {"diagnostics", std::move(diagnostics)}};
    if (open != documents_.end()) params["version"] = open->second.version;
    Notify("textDocument/publishDiagnostics", std::move(params));
    shown.insert(uri);
  }
  // Files shown before and no longer part of any program lose their diagnostics.
  for (const std::string& uri : published_) {
    if (shown.count(uri) == 0) {
      Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
    }
  }
  published_ = std::move(shown);
}

const CProgramRun* CLspServer::RunFor(const std::string& path, int32_t& fileIndex) {
  // The answer comes from the text as edited so far, whose diagnostics go out first.
  Flush();
  const auto runs = CurrentRuns();
  const CProgramRun* best = nullptr;
  for (const CProgramRun* run : runs) {
    const int32_t index = run->IndexOf(path);
    if (index < 0) continue;
    // The document's own run first, then an open program's, then any.
    const int rank = run->path == path ? 0 : IsOpen(run->path) ? 1 : 2;
    const int bestRank = best == nullptr ? 3 : best->path == path ? 0 : IsOpen(best->path) ? 1 : 2;
    if (rank < bestRank) {
      best = run;
      fileIndex = index;
    }
  }
  return best;
}

json CLspServer::LocationOf(const CProgramRun& run, int32_t fileIndex, int32_t line,
                            int32_t column) const {
  const std::string& file = run.files[static_cast<size_t>(fileIndex)].fullPath;
  const auto open = documents_.find(file);
  const std::string uri = open != documents_.end() ? open->second.uri : PathToUri(file);
  const CDocumentText* text = run.Text(fileIndex);
  const std::string_view raw = text != nullptr ? text->Line(static_cast<size_t>(line - 1))
                                               : std::string_view();
  const size_t byte = ExpandedColumnToByte(raw, column);
  const auto [begin, end] = TokenAt(raw, byte);
  return {{"uri", uri},
          {"range", Range(line - 1, ByteToUtf16(raw, begin), ByteToUtf16(raw, end))}};
}

namespace {

CTextPosition PositionOf(const json& params) {
  const json& position = params.at("position");
  // Beyond any document, and small enough for the 32-bit line numbers of the assembler.
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max() - 1;
  return {std::clamp(IntegerOf(position.at("line")), int64_t{-1}, kLimit),
          std::clamp(IntegerOf(position.at("character")), int64_t{0}, kLimit)};
}

}  // namespace

json CLspServer::Definition(const json& params) {
  const CTextPosition position = PositionOf(params);
  std::string path;
  const Document* document = DocumentOf(params, path);
  if (document == nullptr) return nullptr;
  int32_t fileIndex = -1;
  const CProgramRun* run = RunFor(path, fileIndex);
  if (run == nullptr) return nullptr;
  const CWordAt word = WordAtPosition(document->text, position);
  json locations = json::array();
  const auto line = static_cast<int32_t>(position.line + 1);

  // An include name leads to the file.
  for (const CSourcePlace& place : run->places) {
    if (place.kind != CSourcePlace::Kind::kInclude || place.fileIndex != fileIndex ||
        place.line != line) {
      continue;
    }
    const std::string_view raw = document->text.Line(static_cast<size_t>(position.line));
    const auto [begin, end] = TokenAt(raw, ExpandedColumnToByte(raw, place.column));
    if (word.byte < begin || word.byte > end) continue;
    const std::string target = place.target >= 0
                                   ? run->files[static_cast<size_t>(place.target)].fullPath
                                   : FullPath(place.name, run->workingDirectory);
    return json{{"uri", PathToUri(target)}, {"range", Range(0, 0, 0)}};
  }
  if (word.name.empty()) return nullptr;
  for (const CSourcePlace& place : run->places) {
    if (word.macroCall && place.kind == CSourcePlace::Kind::kMacroDefinition &&
        place.name == word.name) {
      return LocationOf(*run, place.fileIndex, place.line, place.column);
    }
  }
  // A label: the definition in the bank the reference here looks in, else every one.
  int32_t bank = -1;
  for (const CSourcePlace& place : run->places) {
    if ((place.kind == CSourcePlace::Kind::kLabelReference ||
         place.kind == CSourcePlace::Kind::kLabelDefinition) &&
        place.fileIndex == fileIndex && place.line == line && place.column == word.column &&
        place.name == word.name) {
      bank = place.bank;
    }
  }
  for (const CSourcePlace& place : run->places) {
    if (place.kind == CSourcePlace::Kind::kLabelDefinition && place.name == word.name &&
        (bank < 0 || place.bank == bank)) {
      locations.push_back(LocationOf(*run, place.fileIndex, place.line, place.column));
    }
  }
  if (locations.empty() && bank >= 0) {
    // Started in another bank than its entry looks in first: any bank's.
    for (const CSourcePlace& place : run->places) {
      if (place.kind == CSourcePlace::Kind::kLabelDefinition && place.name == word.name) {
        locations.push_back(LocationOf(*run, place.fileIndex, place.line, place.column));
      }
    }
  }
  if (locations.empty()) {
    // A macro's own name in its definition.
    for (const CSourcePlace& place : run->places) {
      if (place.kind == CSourcePlace::Kind::kMacroDefinition && place.name == word.name) {
        locations.push_back(LocationOf(*run, place.fileIndex, place.line, place.column));
      }
    }
  }
  if (locations.empty()) return nullptr;
  if (locations.size() == 1) return locations[0];
  return locations;
}

json CLspServer::References(const json& params) {
  const CTextPosition position = PositionOf(params);
  std::string path;
  const Document* document = DocumentOf(params, path);
  if (document == nullptr) return nullptr;
  int32_t fileIndex = -1;
  const CProgramRun* run = RunFor(path, fileIndex);
  if (run == nullptr) return json::array();
  const CWordAt word = WordAtPosition(document->text, position);
  if (word.name.empty() || word.macroCall) return json::array();
  const auto line = static_cast<int32_t>(position.line + 1);
  int32_t bank = -1;
  for (const CSourcePlace& place : run->places) {
    if ((place.kind == CSourcePlace::Kind::kLabelReference ||
         place.kind == CSourcePlace::Kind::kLabelDefinition) &&
        place.fileIndex == fileIndex && place.line == line && place.column == word.column &&
        place.name == word.name) {
      bank = place.bank;
    }
  }
  bool withDeclaration = true;
  if (params.contains("context")) {
    withDeclaration = params["context"].value("includeDeclaration", true);
  }
  json locations = json::array();
  for (const CSourcePlace& place : run->places) {
    const bool reference = place.kind == CSourcePlace::Kind::kLabelReference;
    const bool definition = place.kind == CSourcePlace::Kind::kLabelDefinition;
    if ((!reference && !(definition && withDeclaration)) || place.name != word.name) continue;
    if (bank >= 0 && place.bank != bank) continue;
    locations.push_back(LocationOf(*run, place.fileIndex, place.line, place.column));
  }
  return locations;
}

json CLspServer::Hover(const json& params) {
  const CTextPosition position = PositionOf(params);
  std::string path;
  const Document* document = DocumentOf(params, path);
  if (document == nullptr) return nullptr;
  int32_t fileIndex = -1;
  const CProgramRun* run = RunFor(path, fileIndex);
  if (run == nullptr) return nullptr;
  const CWordAt word = WordAtPosition(document->text, position);
  const auto line = static_cast<int32_t>(position.line + 1);
  std::string text;

  if (!word.name.empty() && word.macroCall) {
    for (const CMacroSymbol& macro : run->macros) {
      if (macro.name == word.name) {
        text = "macro **" + macro.name + "**\n\n```kavrell\n" + macro.body + "\n```";
      }
    }
  } else if (!word.name.empty()) {
    int32_t bank = -1;
    for (const CSourcePlace& place : run->places) {
      if ((place.kind == CSourcePlace::Kind::kLabelReference ||
           place.kind == CSourcePlace::Kind::kLabelDefinition) &&
          place.fileIndex == fileIndex && place.line == line && place.column == word.column &&
          place.name == word.name) {
        bank = place.bank;
      }
    }
    const auto reserved = CKeywordTable::Words();
    if (bank >= 0 || std::find(reserved.begin(), reserved.end(), word.name) == reserved.end()) {
      for (const CLabelSymbol& label : run->labels) {
        if (Upper(label.name) != word.name || (bank >= 0 && label.bank != bank)) continue;
        if (!text.empty()) text += "\n\n";
        text += "label **" + label.name + "**: bank " + std::to_string(label.bank) +
                ", address " + Hex(static_cast<uint32_t>(label.address), 3) + " (ROM " +
                Hex(static_cast<uint32_t>(label.bank * 512 + label.address), 3) + ")";
      }
    }
  }
  if (text.empty()) {
    const CDocumentText* served = run->Text(fileIndex);
    text = DescribeLine(*run, fileIndex, line, served != nullptr ? *served : document->text);
  }
  if (text.empty()) return nullptr;
  return {{"contents", {{"kind", "markdown"}, {"value", text}}}};
}

json CLspServer::DocumentSymbols(const json& params) {
  std::string path;
  const Document* document = DocumentOf(params, path);
  if (document == nullptr) return json::array();
  int32_t fileIndex = -1;
  const CProgramRun* run = RunFor(path, fileIndex);
  json symbols = json::array();
  if (run == nullptr) return symbols;
  const CDocumentText& text = document->text;
  for (const CSourcePlace& place : run->places) {
    if (place.fileIndex != fileIndex || place.line < 1) continue;
    int kind = 0;
    std::string name = place.name;
    std::string detail;
    switch (place.kind) {
      case CSourcePlace::Kind::kLabelDefinition:
        kind = kSymbolFunction;
        for (const CLabelSymbol& label : run->labels) {
          if (Upper(label.name) == place.name && label.bank == place.bank) {
            detail = "bank " + std::to_string(label.bank) + ", " +
                     Hex(static_cast<uint32_t>(label.address), 3);
          }
        }
        break;
      case CSourcePlace::Kind::kMacroDefinition:
        kind = kSymbolConstant;
        detail = "macro";
        break;
      case CSourcePlace::Kind::kEntry:
        kind = kSymbolEvent;
        detail = "%ENTRY";
        if (name.empty()) name = "%ENTRY (line " + std::to_string(place.line) + ")";
        break;
      default:
        continue;
    }
    const auto line = static_cast<size_t>(place.line - 1);
    const std::string_view raw = text.Line(line);
    const size_t byte = ExpandedColumnToByte(raw, place.column);
    const auto [begin, end] = TokenAt(raw, byte);
    const json selection = Range(static_cast<int64_t>(line), ByteToUtf16(raw, begin),
                                 ByteToUtf16(raw, end));
    json range = selection;
    if (kind != kSymbolFunction) {
      // A directive's symbol spans its statement, through the full stop.
      const size_t from = text.OffsetOf({static_cast<int64_t>(line), 0}) + begin;
      const size_t stop = StatementEnd(text.Text(), from);
      const CTextPosition last = text.PositionOf(stop);
      range = {{"start", selection["start"]}, {"end", Position(last.line, last.character)}};
    }
    symbols.push_back({{"name", name},
                       {"detail", detail},
                       {"kind", kind},
                       {"range", range},
                       {"selectionRange", selection}});
  }
  return symbols;
}

json CLspServer::Completion(const json& params) {
  const CTextPosition position = PositionOf(params);
  std::string path;
  const Document* document = DocumentOf(params, path);
  json items = json::array();
  if (document == nullptr) return items;
  const ECompletionContext context = CompletionContextAt(document->text, position);
  int32_t fileIndex = -1;
  const CProgramRun* run = RunFor(path, fileIndex);
  if (context == ECompletionContext::kMacro) {
    if (run != nullptr) {
      for (const CMacroSymbol& macro : run->macros) {
        items.push_back({{"label", macro.name}, {"kind", kCompletionFunction},
                         {"detail", macro.body}});
      }
    }
  } else if (context == ECompletionContext::kLabel) {
    if (run != nullptr) {
      std::set<std::string> names;
      for (const CSourcePlace& place : run->places) {
        if (place.kind == CSourcePlace::Kind::kLabelDefinition) names.insert(place.name);
      }
      for (const std::string& name : names) {
        items.push_back({{"label", name}, {"kind", kCompletionReference}});
      }
    }
  } else {
    if (context != ECompletionContext::kDirective) {
      for (const std::string_view word : CKeywordTable::Words()) {
        items.push_back({{"label", std::string(word)}, {"kind", kCompletionKeyword}});
      }
    }
    for (const char* directive : kDirectives) {
      // After the '%' the client replaces only the word, so the item is the word alone.
      const std::string label = context == ECompletionContext::kDirective ? directive + 1
                                                                           : directive;
      items.push_back({{"label", label}, {"kind", kCompletionKeyword}});
    }
  }
  return items;
}
