#pragma once

// A language-server client over pipes: starts the server program, writes framed requests
// to its standard input and reads framed messages from its standard output. Every read
// has a deadline, so a server that stops answering fails the test instead of hanging it.

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class CLspClient {
 public:
  explicit CLspClient(const std::string& program, std::vector<std::string> args = {}) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv = {const_cast<char*>(program.c_str())};
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toServer_ = in[1];
    fromServer_ = out[0];
    signal(SIGPIPE, SIG_IGN);
  }
  ~CLspClient() {
    CloseInput();
    if (fromServer_ >= 0) close(fromServer_);
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  CLspClient(const CLspClient&) = delete;
  CLspClient& operator=(const CLspClient&) = delete;

  void SendRaw(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(toServer_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) throw std::runtime_error("the server closed its input");
      done += static_cast<size_t>(n);
    }
  }
  void SendBody(const std::string& body) {
    SendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  void Send(const nlohmann::json& message) {
    SendBody(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  void Notify(const std::string& method, nlohmann::json params) {
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }
  // Sends a request and returns the response to it; notifications read meanwhile are
  // kept for Await.
  nlohmann::json Request(const std::string& method, nlohmann::json params) {
    const int id = nextId_++;
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
    return AwaitResponse(id);
  }
  nlohmann::json AwaitResponse(const nlohmann::json& id) {
    for (;;) {
      nlohmann::json message = Read();
      if (message.contains("id") && message["id"] == id && !message.contains("method")) {
        return message;
      }
      pending_.push_back(std::move(message));
    }
  }
  // The next message (pending first) that satisfies the predicate.
  nlohmann::json Await(const std::function<bool(const nlohmann::json&)>& wanted) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (wanted(*it)) {
        nlohmann::json message = std::move(*it);
        pending_.erase(it);
        return message;
      }
    }
    for (;;) {
      nlohmann::json message = Read();
      if (wanted(message)) return message;
      pending_.push_back(std::move(message));
    }
  }
  // The next diagnostics published for the URI.
  nlohmann::json AwaitDiagnostics(const std::string& uri) {
    return Await([&](const nlohmann::json& m) {
      return m.value("method", "") == "textDocument/publishDiagnostics" &&
             m["params"]["uri"] == uri;
    })["params"]["diagnostics"];
  }
  void DropPending() { pending_.clear(); }
  // How many of the messages read and kept are notifications of the method.
  size_t PendingCount(const std::string& method) const {
    size_t count = 0;
    for (const auto& message : pending_) count += message.value("method", "") == method ? 1 : 0;
    return count;
  }
  // The diagnostics last published for each URI among the messages read so far, which
  // are taken out.
  std::map<std::string, nlohmann::json> TakeDiagnostics() {
    std::map<std::string, nlohmann::json> out;
    std::vector<nlohmann::json> rest;
    for (auto& message : pending_) {
      if (message.value("method", "") == "textDocument/publishDiagnostics") {
        out[message["params"]["uri"].get<std::string>()] = message["params"]["diagnostics"];
      } else {
        rest.push_back(std::move(message));
      }
    }
    pending_ = std::move(rest);
    return out;
  }

  // One whole message from the server; throws on a deadline or the end of its output.
  nlohmann::json Read() {
    std::string header;
    while (header.size() < 4 || header.compare(header.size() - 4, 4, "\r\n\r\n") != 0) {
      header.push_back(ReadByte());
    }
    const size_t at = header.find("Content-Length:");
    if (at == std::string::npos) throw std::runtime_error("no Content-Length: " + header);
    const size_t length = std::stoul(header.substr(at + 15));
    std::string body;
    body.reserve(length);
    while (body.size() < length) body.push_back(ReadByte());
    return nlohmann::json::parse(body);
  }

  // Everything the server writes until its output ends; throws on a deadline.
  std::string ReadToEnd() {
    std::string out;
    for (;;) {
      try {
        out.push_back(ReadByte());
      } catch (const std::runtime_error& error) {
        if (std::string(error.what()) == "the server's output ended") return out;
        throw;
      }
    }
  }

  void CloseInput() {
    if (toServer_ >= 0) close(toServer_);
    toServer_ = -1;
  }
  // The server's exit status once it has ended by itself; nullopt when it still runs at
  // the deadline or died of a signal.
  std::optional<int> WaitExit(int seconds = 120) {
    for (int i = 0; i < seconds * 100; ++i) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return std::nullopt;
      }
      usleep(10000);
    }
    return std::nullopt;
  }

  // The longest wait for one answer: far above any honest one (a sanitizer build on a
  // small, busy machine answers the simple requests in a second), and well below the test's
  // own limit, so that a server that stops answering fails the test with this message.
  // A test of heavy texts raises it.
  int deadlineSeconds = 60;

 private:
  char ReadByte() {
    if (bufferPos_ < bufferLen_) return buffer_[bufferPos_++];
    pollfd fd{fromServer_, POLLIN, 0};
    const int ready = poll(&fd, 1, deadlineSeconds * 1000);
    if (ready <= 0) throw std::runtime_error("the server did not answer in time");
    const ssize_t n = read(fromServer_, buffer_, sizeof buffer_);
    if (n <= 0) throw std::runtime_error("the server's output ended");
    bufferLen_ = static_cast<size_t>(n);
    bufferPos_ = 0;
    return buffer_[bufferPos_++];
  }

  pid_t pid_ = -1;
  int toServer_ = -1;
  int fromServer_ = -1;
  bool exited_ = false;
  int nextId_ = 1;
  std::vector<nlohmann::json> pending_;
  char buffer_[65536];
  size_t bufferPos_ = 0;
  size_t bufferLen_ = 0;
};

inline std::string FileUri(const std::string& path) { return "file://" + path; }
