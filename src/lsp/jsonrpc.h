#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

// The base protocol of the language server: messages framed by a header block
// ("Content-Length: n", other fields ignored, each line ended by CR LF, the block ended by an
// empty line) followed by n bytes of JSON.
enum class EFrameResult {
  kMessage,    // a whole body was read
  kEnd,        // the stream ended between messages
  kBadHeader,  // a header block without a usable Content-Length; its body was not read
  kTruncated,  // the stream ended inside a header block or a body
};

// The largest body the server takes: a didOpen of a source of two million lines of 60
// characters, escaped, with room to spare. A larger body is read past and dropped.
inline constexpr size_t kMaxFrameBody = size_t{256} << 20;

// Reads one message from the stream into `body`, which grows only as the bytes arrive.
// After kBadHeader the stream stands after the header block (or after a body above the
// limit), so reading can go on with the next message; `log`, when given, then says what
// was skipped.
EFrameResult ReadFrame(std::FILE* in, std::string& body, std::string* log = nullptr);

// The framed bytes of one message body.
std::string Frame(const std::string& body);

// An integer of a message; anything else (a fraction, a number beyond 64 bits, a string)
// throws the library's type error, which the server answers as invalid parameters.
int64_t IntegerOf(const nlohmann::json& value);
// A position and a range within one line, as the protocol writes them.
nlohmann::json ProtocolPosition(int64_t line, int64_t character);
nlohmann::json ProtocolRange(int64_t line, int64_t begin, int64_t end);
