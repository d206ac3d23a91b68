#pragma once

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

// Reads one message from the stream into `body`. After kBadHeader the stream stands after
// the header block, so reading can go on with the next message.
EFrameResult ReadFrame(std::FILE* in, std::string& body);

// The framed bytes of one message body.
std::string Frame(const std::string& body);

// An integer of a message; anything else (a fraction, a number beyond 64 bits, a string)
// throws the library's type error, which the server answers as invalid parameters.
int64_t IntegerOf(const nlohmann::json& value);
// A position and a range within one line, as the protocol writes them.
nlohmann::json ProtocolPosition(int64_t line, int64_t character);
nlohmann::json ProtocolRange(int64_t line, int64_t begin, int64_t end);
