#pragma once

#include <cstdio>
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
