#include "lsp/jsonrpc.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <string_view>

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

}  // namespace

EFrameResult ReadFrame(std::FILE* in, std::string& body, std::string* log) {
  body.clear();
  bool anyHeader = false;
  bool lengthValid = false;
  size_t length = 0;
  std::string line;
  std::string lengthLine;
  for (;;) {
    line.clear();
    int ch = 0;
    while ((ch = std::fgetc(in)) != EOF && ch != '\n') {
      // A header line longer than any real header is cut short; the rest is dropped.
      if (line.size() < 4096) line.push_back(static_cast<char>(ch));
    }
    if (ch == EOF) return anyHeader || !line.empty() ? EFrameResult::kTruncated
                                                     : EFrameResult::kEnd;
    const std::string_view text = Trim(line);
    if (text.empty()) {
      if (!anyHeader) continue;  // blank lines between messages
      break;
    }
    anyHeader = true;
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) continue;
    if (!EqualsIgnoringCase(Trim(text.substr(0, colon)), "Content-Length")) continue;
    const std::string_view value = Trim(text.substr(colon + 1));
    size_t parsed = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    lengthValid = error == std::errc() && end == value.data() + value.size() && !value.empty();
    length = parsed;
    lengthLine = std::string(text.substr(0, 200));
  }
  if (!lengthValid) {
    if (log != nullptr) {
      *log = lengthLine.empty() ? "a header block without Content-Length was skipped"
                                : "a header block with an unusable length was skipped (" +
                                      lengthLine + ")";
    }
    return EFrameResult::kBadHeader;
  }
  // The body grows with the bytes that arrive, never ahead of them: a header can announce
  // any length, and the memory follows only what the client really sends.
  constexpr size_t kChunk = size_t{64} << 10;
  char chunk[kChunk];
  const bool keep = length <= kMaxFrameBody;
  size_t got = 0;
  while (got < length) {
    const size_t want = std::min(kChunk, length - got);
    const size_t n = std::fread(chunk, 1, want, in);
    if (keep) body.append(chunk, n);
    got += n;
    if (n < want) break;
  }
  if (!keep) {
    // Skipped to its end, so that the next message is read from its own header.
    body.clear();
    if (log != nullptr) {
      *log = "a body of " + std::to_string(length) + " bytes, above the limit of " +
             std::to_string(kMaxFrameBody) + ", was skipped (" + std::to_string(got) +
             " bytes arrived)";
    }
    return got == length ? EFrameResult::kBadHeader : EFrameResult::kTruncated;
  }
  return got == length ? EFrameResult::kMessage : EFrameResult::kTruncated;
}

std::string Frame(const std::string& body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
}

// An integer of a message; anything else (a fraction, a number beyond 64 bits, a string)
// makes the parameters invalid.
int64_t IntegerOf(const nlohmann::json& value) {
  if (!value.is_number_integer() ||
      (value.is_number_unsigned() &&
       value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))) {
    throw nlohmann::json::type_error::create(302, "an integer is expected", nullptr);
  }
  return value.get<int64_t>();
}

nlohmann::json ProtocolPosition(int64_t line, int64_t character) {
  return {{"line", line}, {"character", character}};
}

nlohmann::json ProtocolRange(int64_t line, int64_t begin, int64_t end) {
  return {{"start", ProtocolPosition(line, begin)}, {"end", ProtocolPosition(line, end)}};
}

