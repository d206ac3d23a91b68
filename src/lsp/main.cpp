// kavrell-lsp: the language server on standard input and output.
//
// A reader thread takes the framed messages off standard input and parses them; the main
// thread handles them in order and writes every reply and notification. Before it
// assembles, the main thread takes all messages that have arrived, so a burst of edits
// costs one assembly.

#include <CLI/CLI.hpp>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "lsp/jsonrpc.h"
#include "lsp/server.h"
#include "platform/console.h"

namespace {

// The messages read and not yet handled, and whether the input has ended.
class CMessageQueue {
 public:
  void Push(CIncomingMessage message) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(std::move(message));
    }
    ready_.notify_one();
  }
  void Close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_one();
  }
  // Everything queued; with `wait`, blocks until there is something or the input ended.
  std::deque<CIncomingMessage> TakeAll(bool wait, bool& closed) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait) ready_.wait(lock, [this] { return !messages_.empty() || closed_; });
    closed = closed_;
    return std::exchange(messages_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<CIncomingMessage> messages_;
  bool closed_ = false;
};

void ReadMessages(CMessageQueue& queue) {
  std::string body;
  std::string skipped;
  for (;;) {
    const EFrameResult result = ReadFrame(stdin, body, &skipped);
    if (!skipped.empty()) {
      // The client's log of the server: its standard error.
      std::fprintf(stderr, "kavrell-lsp: %s\n", skipped.c_str());
      skipped.clear();
    }
    if (result == EFrameResult::kEnd || result == EFrameResult::kTruncated) break;
    queue.Push(result == EFrameResult::kMessage ? ParseMessage(body) : CIncomingMessage{});
  }
  queue.Close();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("kavrell-lsp: the language server of the kavrell assembler. It speaks the "
               "Language Server Protocol on standard input and output.",
               "kavrell-lsp");
  app.set_version_flag("--version", "kavrell-lsp " KAVRELL_VERSION);
  // The transport editors' clients name when they start a server on pipes; the only one.
  app.add_flag("--stdio")->description("speak on standard input and output (the default)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : 2;
  }

  // A client that goes away must not kill the server in the middle of a write.
  IgnoreBrokenPipe();
  // The frames count bytes: no line-end translation in either direction.
  UseBinaryStdio();
  CLspServer server([](const nlohmann::json& message) {
    const std::string framed =
        Frame(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    std::fwrite(framed.data(), 1, framed.size(), stdout);
    std::fflush(stdout);
  });
  CMessageQueue queue;
  std::thread reader(ReadMessages, std::ref(queue));
  bool closed = false;
  while (!server.ExitRequested()) {
    auto messages = queue.TakeAll(!server.HasPendingWork(), closed);
    for (const CIncomingMessage& message : messages) {
      server.Handle(message);
      if (server.ExitRequested()) break;
    }
    if (server.ExitRequested()) break;
    if (messages.empty()) {
      if (closed) break;
      // Nothing more has arrived: the edits so far are complete.
      server.Flush();
    }
  }
  const int status = server.ExitRequested() ? server.ExitStatus() : 1;
  std::fflush(stdout);
  if (!closed) {
    // The reader is blocked on an input the client keeps open: end without waiting for it
    // (and without the exit handlers, which would meet the standard input it holds).
    std::_Exit(status);
  }
  reader.join();
  return status;
}
