#include "lsp/jsonrpc.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <string_view>

namespace {

// A body larger than this is refused as a header error: no editor sends one, and
// reading it would only exhaust the memory.
constexpr size_t kMaxBody = size_t{1} << 30;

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

EFrameResult ReadFrame(std::FILE* in, std::string& body) {
  body.clear();
  bool anyHeader = false;
  bool lengthValid = false;
  size_t length = 0;
  std::string line;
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
    lengthValid = error == std::errc() && end == value.data() + value.size() && !value.empty() &&
                  parsed <= kMaxBody;
    length = parsed;
  }
  if (!lengthValid) return EFrameResult::kBadHeader;
  body.resize(length);
  const size_t got = length == 0 ? 0 : std::fread(body.data(), 1, length, in);
  if (got != length) {
    body.resize(got);
    return EFrameResult::kTruncated;
  }
  return EFrameResult::kMessage;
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

