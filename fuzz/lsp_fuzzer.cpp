// The language server fuzzed as a client drives it: the input is the byte stream on the
// server's standard input, read through the framing, parsed, dispatched and handled, with
// the edits assembled as the server assembles them between messages. Every file URI is
// moved into a private workspace folder, so that the server reads only there (and what
// the texts include); it must write nothing.
//
// Checked for every message: a request gets exactly one response, with its id; a message
// that is no request (a notification, a response) gets none; a message the server cannot
// read gets one error without an id. The server sends no request of its own, and only
// the notifications it publishes.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp/jsonrpc.h"
#include "lsp/server.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The private workspace of this fuzzing process, below the current directory (libFuzzer
// ends without running exit handlers, so fuzz/run.sh removes it), with one program and one
// include.
const fs::path& Workspace() {
  static const fs::path dir = [] {
    std::string pattern = "kavrell-lsp-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    const fs::path made = fs::absolute(pattern);
    std::FILE* lib = std::fopen((made / "lib.inc").string().c_str(), "wb");
    if (lib == nullptr) std::abort();
    std::fputs("LIB:\tNOP.\n\tGOTO LIB.\n", lib);
    std::fclose(lib);
    std::FILE* prog = std::fopen((made / "prog.asc").string().c_str(), "wb");
    if (prog == nullptr) std::abort();
    std::fputs("%TYPE VEP2, 512.\n%INCLUDE 'lib.inc'.\nSTART:\tGOTO LIB.\n", prog);
    std::fclose(prog);
    return made;
  }();
  return dir;
}

std::vector<std::string> Listing() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Workspace())) {
    names.push_back(entry.path().filename().string() + ":" +
                    std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every file URI names a file of the workspace by its last part (a folder URI the
// workspace itself).
void Confine(json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.rfind("file://", 0) != 0) return;
    std::string name = text.substr(text.find_last_of('/') + 1);
    std::string safe;
    for (const char c : name) {
      if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_') safe.push_back(c);
    }
    if (safe.empty() || safe == "." || safe == "..") {
      value = "file://" + Workspace().string();
    } else {
      value = "file://" + (Workspace() / safe).string();
    }
  } else if (value.is_structured()) {
    for (auto& item : value) Confine(item);
  }
}

// The replies one message must get: the id of a request, or a reply without an id.
enum class EExpected { kNone, kReplyToId, kReplyWithoutId, kExit };

EExpected ExpectedFor(const CIncomingMessage& message) {
  if (!message.valid || !message.value.is_object()) return EExpected::kReplyWithoutId;
  const json& value = message.value;
  const bool hasId = value.contains("id");
  if (hasId && !value["id"].is_string() && !value["id"].is_number_integer()) {
    return EExpected::kReplyWithoutId;
  }
  if (!value.contains("method")) return hasId ? EExpected::kNone : EExpected::kReplyWithoutId;
  if (value["method"].is_string() && value["method"] == "exit") return EExpected::kExit;
  return hasId ? EExpected::kReplyToId : EExpected::kNone;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> before = Listing();
  std::vector<json> sent;
  {
    CLspServer server([&](const json& message) { sent.push_back(message); });
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::FILE* in = fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "rb");
    if (in == nullptr) return 0;
    std::string body;
    for (;;) {
      const EFrameResult result = ReadFrame(in, body);
      if (result == EFrameResult::kEnd || result == EFrameResult::kTruncated) break;
      CIncomingMessage message =
          result == EFrameResult::kMessage ? ParseMessage(body) : CIncomingMessage{};
      if (message.valid) Confine(message.value);
      const EExpected expected = ExpectedFor(message);
      sent.clear();
      server.Handle(message);
      size_t replies = 0;
      for (const json& out : sent) {
        if (out.contains("method")) {
          // Only the diagnostics are published, and never as a request.
          if (out["method"] != "textDocument/publishDiagnostics" || out.contains("id")) std::abort();
          continue;
        }
        ++replies;
        const json id = out.at("id");
        if (expected == EExpected::kReplyToId && id != message.value["id"]) std::abort();
        if (expected == EExpected::kReplyWithoutId && !id.is_null()) std::abort();
      }
      const size_t wanted =
          expected == EExpected::kReplyToId || expected == EExpected::kReplyWithoutId ? 1 : 0;
      if (replies != wanted) std::abort();
      if (server.ExitRequested()) break;
      // As the server's loop does when no more messages wait.
      sent.clear();
      server.Flush();
      for (const json& out : sent) {
        if (!out.contains("method") || out["method"] != "textDocument/publishDiagnostics") {
          std::abort();
        }
      }
    }
    std::fclose(in);
  }
  if (Listing() != before) std::abort();
  return 0;
}
