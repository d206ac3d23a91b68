#include "lsp/server.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "lsp/jsonrpc.h"
#include "lsp/longstrings.h"
#include "lsp/programrun.h"
#include "platform/paths.h"

using nlohmann::json;

namespace {

// A program source by its name, as the command line names them.
bool HasProgramExtension(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  return name.size() >= 4 && UpperCase(name.substr(name.size() - 4)) == ".ASC";
}

// Error codes of the protocol.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestFailed = -32803;

// Severities of the protocol.
constexpr int kSeverityError = 1;
constexpr int kSeverityWarning = 2;


// Walks one line from column to column, forwards; a column before the last one starts the
// walk again. Diagnostics of a line come in column order, so a line of many diagnostics
// costs its length once, not once per diagnostic.
class CLineWalker {
 public:
  // Only a view is kept, so the text of the line has to outlive the walker.
  explicit CLineWalker(std::string_view line) : line_(line) {}
  // The byte of a tab-expanded column (see ExpandedColumnToByte).
  size_t ByteOfColumn(int64_t column) {
    if (column < expanded_) {
      byte_ = 0;
      expanded_ = 0;
    }
    while (byte_ < line_.size()) {
      // Tab stops lie 8 columns apart: a tab at column 3 reaches to 8, one at column 8 reaches to
      // 16. Other bytes take one column each.
      const int64_t next = line_[byte_] == '\t' ? (expanded_ / 8 + 1) * 8 : expanded_ + 1;
      // A column inside the width of a tab gives the tab's own byte; one past the end of the line
      // leaves the loop and gives the length of the line.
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
      // The checkpoint is not moved here, so it stays at the start of the sequence. A byte in the
      // middle of a four-byte character, which takes two UTF-16 units, already counts both.
      if (unitByte_ + length > byte) return units_ + count;
      unitByte_ += length;
      units_ += count;
    }
  }

 private:
  std::string_view line_;
  // byte_ and expanded_ belong together: the column at which that byte starts. They must be
  // advanced and reset as a pair.
  size_t byte_ = 0;
  int64_t expanded_ = 0;
  // A second pair of its own, so that asking for units does not disturb the walk over the columns.
  size_t unitByte_ = 0;
  int64_t units_ = 0;
};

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
    // Only a '%' followed by two hexadecimal digits is decoded, and a stray one stays as it is.
    // The check also keeps stoi from throwing.
    if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(rest[i]);
    }
  }
  // The result serves as a key of documents_ and is compared as plain text with the files of a
  // run, so paths from the client and from folders both go through FullPath.
  return FullPath(out, "/");
}

std::string PathToUri(const std::string& path) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    // Slashes stay, so the path keeps its shape; other bytes outside the list become two digits,
    // high half first, a space giving "%20".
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

namespace {

// The placeholder of the long string `index` in a body: a NUL no body of the fast path
// holds, then its number.
std::string Placeholder(size_t index) { return std::string("\\u0000L") + std::to_string(index); }

// Puts the long strings back in place of their placeholders.
void RestoreLongStrings(json& value, std::vector<std::string>& strings) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() < 2 || text[0] != '\0' || text[1] != 'L') return;
    const size_t index = std::stoul(text.substr(2));
    if (index < strings.size()) value = std::move(strings[index]);
  } else if (value.is_structured()) {
    for (auto& item : value) RestoreLongStrings(item, strings);
  }
}

// The closing quote of the string whose text starts at `from`: the next quote after an even
// run of backslashes (each pair an escaped backslash); the size of the body when there is
// none. A document's whole text is one string: memchr finds its quotes.
size_t ClosingQuote(std::string_view body, size_t from) {
  for (size_t quote = body.find('"', from); quote != std::string_view::npos;
       quote = body.find('"', quote + 1)) {
    size_t backslashes = 0;
    while (quote - backslashes > from && body[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote;
  }
  return body.size();
}

}  // namespace

CIncomingMessage ParseMessage(const std::string& body) {
  constexpr int kMaxDepth = 256;
  // A string value this long (a document's text) is decoded apart from the library.
  constexpr size_t kLongString = 4096;
  const bool fastPath = body.size() > kLongString && body.find("\\u0000") == std::string::npos;
  std::vector<std::string> longStrings;
  std::string shortened;  // the body with the long strings replaced, when there are any
  size_t copied = 0;      // of the body into `shortened`
  int depth = 0;
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '"') {
      const size_t end = ClosingQuote(body, i + 1);
      if (end >= body.size()) break;  // cut short: the library reports it
      size_t after = end + 1;
      while (after < body.size() && std::isspace(static_cast<unsigned char>(body[after])) != 0) ++after;
      const bool key = after < body.size() && body[after] == ':';
      if (fastPath && !key && end - i - 1 >= kLongString) {
        std::optional<std::string> decoded =
            DecodeJsonString(std::string_view(body).substr(i + 1, end - i - 1));
        if (decoded) {
          shortened.append(body, copied, i + 1 - copied);
          shortened += Placeholder(longStrings.size());
          copied = end;
          longStrings.push_back(std::move(*decoded));
        }
      }
      i = end;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return {};
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  CIncomingMessage message;
  if (longStrings.empty()) {
    message.value = json::parse(body, nullptr, false);
  } else {
    shortened.append(body, copied, std::string::npos);
    message.value = json::parse(shortened, nullptr, false);
    if (!message.value.is_discarded()) RestoreLongStrings(message.value, longStrings);
  }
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
  // A reference, not a copy: the parameters of a change hold the document's whole text.
  const json noParams = json::object();
  const auto paramsIt = value.find("params");
  const json& params = paramsIt != value.end() ? *paramsIt : noParams;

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
    } else if (method == "textDocument/inlayHint") {
      Reply(id, InlayHints(params));
    } else if (method == "textDocument/foldingRange") {
      Reply(id, FoldingRanges(params));
    } else if (method == "textDocument/semanticTokens/full") {
      Reply(id, SemanticTokens(params));
    } else if (method == "workspace/symbol") {
      Reply(id, WorkspaceSymbols(params));
    } else if (method == "textDocument/prepareRename") {
      Reply(id, PrepareRename(params));
    } else if (method == "textDocument/rename") {
      std::string refusal;
      json edit = Rename(params, refusal);
      if (refusal.empty()) {
        Reply(id, std::move(edit));
      } else {
        ReplyError(id, kRequestFailed, refusal);
      }
    } else if (method == "textDocument/codeAction") {
      Reply(id, CodeActions(params));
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
    // Checked by the command line's row for /MAXERRORS.
    constexpr const COptionRow& kMaxErrors = OptionOf(&CAssemblerOptions::maxErrors);
    const int64_t maxErrors =
        options.contains("maxErrors") ? IntegerOf(options["maxErrors"]) : int64_t{maxErrors_};
    if (kMaxErrors.Refusal(maxErrors) == kMsgNone) maxErrors_ = static_cast<uint32_t>(maxErrors);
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
        {"completionProvider", {{"triggerCharacters", {"@", "%"}}}},
        {"inlayHintProvider", true},
        {"foldingRangeProvider", true},
        {"semanticTokensProvider",
         {{"legend", {{"tokenTypes", SemanticTokenTypes()}, {"tokenModifiers", json::array()}}},
          {"full", true}}},
        {"workspaceSymbolProvider", true},
        {"renameProvider", {{"prepareProvider", true}}},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}}}},
      {"serverInfo", {{"name", "kavrell-lsp"}, {"version", "5.0"}}},
  };
}

// Fills in `path` even when the document is not open; the change, close and save handlers call it
// for the path alone.
const CLspServer::Document* CLspServer::DocumentOf(const json& params, std::string& path) const {
  path = UriToPath(params.at("textDocument").at("uri").get<std::string>());
  const auto found = documents_.find(path);
  return found == documents_.end() ? nullptr : &found->second;
}

void CLspServer::MarkStale(const std::string& path) {
  for (const auto& [program, run] : runs_) {
    // A file may be included by several programs, so each run that read it is marked, not only the
    // program of the same name.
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
  document.text.Assign(item.at("text").get_ref<const std::string&>());
  document.version = item.contains("version") ? IntegerOf(item["version"]) : 0;
  MarkStale(path);
}

void CLspServer::DidChange(const json& params) {
  std::string path;
  DocumentOf(params, path);
  const auto found = documents_.find(path);
  if (found == documents_.end()) return;
  Document& document = found->second;
  // The runs that read the document are out of date: dropped before the edit, so that the
  // text they share with it is changed in place rather than copied away from them.
  for (auto it = runs_.begin(); it != runs_.end();) {
    if (it->first == path || it->second->IndexOf(path) >= 0) {
      stale_.insert(it->first);
      it = runs_.erase(it);
    } else {
      ++it;
    }
  }
  for (const json& change : params.at("contentChanges")) {
    const std::string& text = change.at("text").get_ref<const std::string&>();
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
  // A document that was not open changes nothing, so nothing is marked. Otherwise the programs
  // that read it have to run again, now with the text on the disk.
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
  // The command line is run from the program's own folder (as the build does), so its
  // include names are read against that folder, whatever the editor takes for the root.
  return std::filesystem::path(path).parent_path().string();
}

// The open text comes before the disk, so unsaved edits count. A file that cannot be read gives an
// empty string, not an error.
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
    const std::string path = FullPath(entry.path().string(), "/");
    if (!HasProgramExtension(path)) continue;
    if (StartsWithType(TextOf(path))) programs.push_back(path);
  }
  std::sort(programs.begin(), programs.end());
  folderPrograms_[folder] = programs;
  return programs;
}

void CLspServer::RunProgram(const std::string& path) {
  CAssemblerOptions options;
  options.workingDirectory = WorkingDirectoryFor(path);
  options.maxErrors = maxErrors_;
  options.halt = halt_;
  // The run reads the documents as they stand; nothing edits them while it runs.
  const CBufferLookup buffers = [this](const std::string& file) -> const CDocumentText* {
    const auto found = documents_.find(file);
    return found == documents_.end() ? nullptr : &found->second.text;
  };
  runs_[path] = AssembleProgram(path, options, buffers, &runFlag_);
}

std::vector<const CProgramRun*> CLspServer::CurrentRuns() {
  // The open programs; for the other open documents the programs on disk that may include
  // them: those of the document's own folder and of the workspace folder.
  std::set<std::string> candidates;
  std::set<std::string> others;
  for (const auto& [path, document] : documents_) {
    if (StartsWithType(document.text.Text())) {
      candidates.insert(path);
    } else {
      others.insert(path);
    }
  }
  for (const std::string& other : others) {
    // The document's folder and those above it up to the workspace folder (an include in
    // lib/ of its program's folder), or, outside the workspace, its folder and its parent.
    std::vector<std::string> folders;
    std::filesystem::path folder = std::filesystem::path(other).parent_path();
    const std::string rootPrefix = root_.empty() || root_.back() == '/' ? root_ : root_ + "/";
    const bool inRoot = !root_.empty() && (folder.string() == root_ ||
                                           folder.string().rfind(rootPrefix, 0) == 0);
    constexpr int kLevels = 8;
    for (int level = 0; level < kLevels && !folder.empty(); ++level) {
      folders.push_back(folder.string());
      if (inRoot ? folder.string() == root_ : level == 1) break;
      if (folder == folder.parent_path()) break;
      folder = folder.parent_path();
    }
    if (!root_.empty() && std::find(folders.begin(), folders.end(), root_) == folders.end()) {
      folders.push_back(root_);
    }
    for (const std::string& folder : folders) {
      for (const std::string& program : FolderPrograms(folder)) {
        // An open document is read from its buffer, which decides for itself.
        if (!IsOpen(program)) candidates.insert(program);
      }
    }
  }
  auto ensureRun = [&](const std::string& program) {
    if (runs_.count(program) == 0 || stale_.count(program) != 0) RunProgram(program);
  };
  for (const std::string& program : candidates) ensureRun(program);
  // A program source that none of those includes is a program itself, whatever its first
  // lines hold: the command line would assemble it, and report them.
  for (const std::string& other : others) {
    if (!HasProgramExtension(other)) continue;
    bool included = false;
    for (const std::string& program : candidates) {
      included = included || runs_.at(program)->IndexOf(other) >= 0;
    }
    if (!included) {
      candidates.insert(other);
      ensureRun(other);
    }
  }
  stale_.clear();
  // Runs of programs that are no longer wanted are dropped.
  for (auto it = runs_.begin(); it != runs_.end();) {
    it = candidates.count(it->first) == 0 ? runs_.erase(it) : std::next(it);
  }
  std::vector<const CProgramRun*> runs;
  for (const std::string& program : candidates) {
    const CProgramRun& run = *runs_[program];
    // An open candidate is a program by its text or by nothing including it.
    bool wanted = IsOpen(program);
    for (const std::string& other : others) {
      wanted = wanted || (other != program && run.IndexOf(other) >= 0);
    }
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

  // Each open document starts with an empty list that is sent even if nothing is added, which
  // clears the errors the client still shows for it.
  for (const auto& [path, document] : documents_) byFile[path] = json::array();
  for (const CProgramRun* run : runs) {
    const bool programOpen = IsOpen(run->path);
    if (programOpen) {
      // The files of an open program are listed as well, so their earlier diagnostics vanish once
      // they are mended.
      for (const auto& file : run->files) byFile.try_emplace(file.fullPath, json::array());
      byFile.try_emplace(run->path, json::array());
    }
    std::unordered_map<int64_t, std::unique_ptr<CLineWalker>> walkers;
    // Keys are collected per run and merged into `seen` only after it. Equal diagnostics within
    // one run are therefore all shown, while those an earlier program already gave for a shared
    // file are dropped.
    std::set<std::string> ofThisRun;
    const CDocumentText empty;
    for (const CDiagnostic& diagnostic : run->diagnostics) {
      int32_t fileIndex = diagnostic.fileIndex < 0 ? 0 : diagnostic.fileIndex;
      const std::string file = static_cast<size_t>(fileIndex) < run->files.size()
                                   ? run->files[static_cast<size_t>(fileIndex)].fullPath
                                   : run->path;
      // A program that is not open reports only on the files the client has open.
      if (!programOpen && !IsOpen(file)) continue;
      const CDocumentText* text = run->Text(fileIndex);
      if (text == nullptr) text = &empty;
      json range;
      if (diagnostic.line >= 1) {
        const auto line = static_cast<size_t>(diagnostic.line - 1);
        const std::string_view raw = text->Line(line);
        if (diagnostic.column >= 0) {
          // One walker per file and line, the file index in the upper 32 bits and the line in the
          // lower ones, so the same line number in two files does not collide.
          auto& walker = walkers[(int64_t{fileIndex} << 32) | diagnostic.line];
          if (!walker) walker = std::make_unique<CLineWalker>(raw);
          const size_t byte = walker->ByteOfColumn(diagnostic.column);
          auto [begin, end] = TokenAt(raw, byte);
          // An empty token is widened by one byte where the line has one, so that the mark has a
          // width.
          if (end == begin && begin < raw.size()) ++end;
          // Computed in a statement of its own, ahead of the end: as two arguments of one call the
          // order would be open, and taking the end first would send the walker back to the start
          // of the line.
          const int64_t from = walker->Utf16Of(begin);
          range = ProtocolRange(static_cast<int64_t>(line), from, walker->Utf16Of(end));
        } else {
          // A fatal diagnostic stands for the whole line it arose on.
          size_t begin = 0;
          while (begin < raw.size() && (raw[begin] == ' ' || raw[begin] == '\t')) ++begin;
          range = ProtocolRange(static_cast<int64_t>(line), ByteToUtf16(raw, begin),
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
        range = ProtocolRange(line, ByteToUtf16(raw, from), ByteToUtf16(raw, std::max(to, from)));
      }
      std::string message = diagnostic.text;
      // The extra text of a fatal diagnostic is left out of the message.
      if (!diagnostic.extra.empty() && diagnostic.kind != CDiagnostic::Kind::kFatal) {
        message += ", " + diagnostic.extra;
      }
      json item = {{"range", range},
                   {"severity", diagnostic.kind == CDiagnostic::Kind::kWarning ? kSeverityWarning
                                                                               : kSeverityError},
                   {"code", diagnostic.number},
                   {"source", "kavrell"},
                   {"message", message}};
      // The key holds the file and the whole item, so diagnostics that differ in range, number or
      // message stay apart. Invalid UTF-8 is replaced, as dump would otherwise throw.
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
    // For an open document the client's own spelling of the URI is sent back, because an encoded
    // path may be written differently and would not be matched to its editor.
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
  // Holds exactly what this round sent as current, the URIs just cleared excepted, so they are not
  // cleared again next time.
  published_ = std::move(shown);
}

// Picks the run that answers a request about this file. When no run read it the result is null and
// fileIndex keeps the caller's value.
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
    // The same ranking for the best so far, with 3 for none. Only a strictly lower rank replaces
    // it, so among equals the first program in path order stays.
    const int bestRank = best == nullptr ? 3 : best->path == path ? 0 : IsOpen(best->path) ? 1 : 2;
    if (rank < bestRank) {
      best = run;
      fileIndex = index;
    }
  }
  return best;
}

// Turns a place of a run, its line counted from 1, into a location of the protocol, counted from
// 0. The file index must be one of the run's, for it is not checked here.
json CLspServer::LocationOf(const CProgramRun& run, int32_t fileIndex, int32_t line,
                            int32_t column) const {
  const std::string& file = run.files[static_cast<size_t>(fileIndex)].fullPath;
  const auto open = documents_.find(file);
  const std::string uri = open != documents_.end() ? open->second.uri : PathToUri(file);
  const CDocumentText* text = run.Text(fileIndex);
  // The columns fit the text the run read, so that is used even if the document is open. Without
  // it the line is taken as empty.
  const std::string_view raw = text != nullptr ? text->Line(static_cast<size_t>(line - 1))
                                               : std::string_view();
  const size_t byte = ExpandedColumnToByte(raw, column);
  const auto [begin, end] = TokenAt(raw, byte);
  return {{"uri", uri},
          {"range", ProtocolRange(line - 1, ByteToUtf16(raw, begin), ByteToUtf16(raw, end))}};
}

