#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "kavrell/options.h"
#include "lsp/documenttext.h"

struct CProgramRun;

// One message from the client: its JSON value, or none when the body was no JSON or its
// header had no usable length.
struct CIncomingMessage {
  bool valid = false;
  nlohmann::json value;
};

// Parses one message body. A body that is no JSON, or that nests arrays and objects deeper
// than any message of the protocol (copying and destroying such a value would recurse as
// deep), is no valid message.
CIncomingMessage ParseMessage(const std::string& body);

// The language server: the protocol's requests and notifications, answered from in-process
// assemblies of the programs the open documents belong to. It never writes a file.
//
// A document is a program when its first statement is %TYPE, or when it is a .asc file
// that no other program includes (the command line would assemble it, and report what
// stands before its %TYPE). Any other document is diagnosed through the programs that
// include it: the open ones and the .asc programs on disk in the document's own folder,
// the folders above it up to the workspace folder (its parent when it lies outside), and
// the workspace folder. A program's include names resolve against its own folder, as
// the command line's do when it is run there (as the build runs it), whatever folder the
// client calls the workspace. Open documents are read from their buffers, everything else
// from the disk.
//
// The client may pass the options of the command line that change the diagnostics as
// initialization options: {"maxErrors": n, "halt": true}.
//
// Edits only mark the programs they touch as stale; Flush() assembles the stale ones and
// publishes their diagnostics. A caller that hands over every message already received
// before calling Flush() thereby coalesces edits that arrive faster than a run.
//
// server.cpp has the protocol, the documents, the runs and their diagnostics;
// requests.cpp the requests that read a run.
class CLspServer {
 public:
  using Sender = std::function<void(const nlohmann::json&)>;

  explicit CLspServer(Sender send);
  ~CLspServer();
  CLspServer(const CLspServer&) = delete;
  CLspServer& operator=(const CLspServer&) = delete;

  void Handle(const CIncomingMessage& message);
  // Assembles the programs that are stale, then publishes the diagnostics of every file
  // whose diagnostics may have changed.
  void Flush();
  bool HasPendingWork() const { return !stale_.empty() || publishDue_; }

  bool ExitRequested() const { return exitRequested_; }
  // The protocol's exit status: 0 after shutdown, else 1.
  int ExitStatus() const { return shutdown_ ? 0 : 1; }

 private:
  struct Document {
    std::string uri;
    CDocumentText text;
    int64_t version = 0;
  };

  // Requests and notifications.
  nlohmann::json Initialize(const nlohmann::json& params);
  void DidOpen(const nlohmann::json& params);
  void DidChange(const nlohmann::json& params);
  void DidClose(const nlohmann::json& params);
  void DidSave(const nlohmann::json& params);
  nlohmann::json Definition(const nlohmann::json& params);
  nlohmann::json References(const nlohmann::json& params);
  nlohmann::json Hover(const nlohmann::json& params);
  nlohmann::json DocumentSymbols(const nlohmann::json& params);
  nlohmann::json Completion(const nlohmann::json& params);
  nlohmann::json InlayHints(const nlohmann::json& params);
  nlohmann::json FoldingRanges(const nlohmann::json& params);
  nlohmann::json SemanticTokens(const nlohmann::json& params);
  nlohmann::json WorkspaceSymbols(const nlohmann::json& params);
  nlohmann::json PrepareRename(const nlohmann::json& params);
  // Null with `refusal` set when the new name cannot be given.
  nlohmann::json Rename(const nlohmann::json& params, std::string& refusal);
  nlohmann::json CodeActions(const nlohmann::json& params);

  // The run's program assembled again with the text inserted into one of its files; null
  // when the run did not read that file.
  std::unique_ptr<CProgramRun> AssembleEdited(const CProgramRun& run, int32_t file,
                                              size_t offset, const std::string& insert);
  // Whether inserting the text into a file of the run removes a diagnostic of the number
  // without adding an error.
  bool Mends(const CProgramRun& run, int32_t file, size_t offset, const std::string& insert,
             uint32_t number);

  struct RenameTarget;
  bool FindRenameTarget(const nlohmann::json& params, RenameTarget& target,
                        const CProgramRun*& run, int32_t& fileIndex);

  void Reply(const nlohmann::json& id, nlohmann::json result);
  void ReplyError(const nlohmann::json& id, int code, const std::string& message);
  void Notify(const std::string& method, nlohmann::json params);

  // The programs the open documents belong to, each with a current run.
  std::vector<const CProgramRun*> CurrentRuns();
  void RunProgram(const std::string& path);
  // Every file of the folder with the extension .asc whose text on disk starts with %TYPE.
  std::vector<std::string> FolderPrograms(const std::string& folder);
  std::string WorkingDirectoryFor(const std::string& path) const;
  std::string TextOf(const std::string& path) const;
  bool IsOpen(const std::string& path) const { return documents_.count(path) != 0; }
  void MarkStale(const std::string& path);
  void Publish(const std::vector<const CProgramRun*>& runs);

  // The run that answers questions about a document: its own, or one of a program that
  // includes it; with the document's index among the run's files. Null when none.
  const CProgramRun* RunFor(const std::string& path, int32_t& fileIndex);
  const Document* DocumentOf(const nlohmann::json& params, std::string& path) const;
  nlohmann::json LocationOf(const CProgramRun& run, int32_t fileIndex, int32_t line,
                            int32_t column) const;

  Sender send_;
  bool initialized_ = false;
  bool shutdown_ = false;
  bool exitRequested_ = false;
  bool publishDue_ = false;
  std::string root_;  // the workspace folder; empty when the client named none
  // The command line's /MAXERRORS and /HALT, from the client's initialization options.
  uint32_t maxErrors_ = CAssemblerOptions{}.maxErrors;
  bool halt_ = CAssemblerOptions{}.halt;
  std::map<std::string, Document> documents_;        // open documents by full path
  std::map<std::string, std::unique_ptr<CProgramRun>> runs_;  // latest run by main file
  std::set<std::string> stale_;                       // programs whose run is out of date
  std::map<std::string, std::vector<std::string>> folderPrograms_;  // by folder
  std::set<std::string> published_;                   // URIs that have diagnostics shown
  volatile std::sig_atomic_t runFlag_ = 1;            // never cleared: runs go to their end
};

// The token types of the semantic tokens, in the order of their numbers.
const std::vector<std::string>& SemanticTokenTypes();

// file:// URIs and paths.
std::string UriToPath(const std::string& uri);
std::string PathToUri(const std::string& path);
