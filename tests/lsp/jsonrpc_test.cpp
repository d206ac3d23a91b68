// The framing of messages: what a header block announces against what arrives.

#include "lsp/jsonrpc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lsp/server.h"

namespace {

struct CFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A stream over the bytes, as the server's standard input.
std::unique_ptr<std::FILE, CFileCloser> StreamOf(std::string& bytes) {
  return std::unique_ptr<std::FILE, CFileCloser>(fmemopen(bytes.data(), bytes.size(), "rb"));
}

TEST(Framing, MemoryFollowsTheBytesThatArriveNotTheAnnouncedLength) {
  // Within the limit, far beyond what arrives.
  std::string bytes = "Content-Length: " + std::to_string(kMaxFrameBody - 1) + "\r\n\r\n{\"id\":1}";
  auto in = StreamOf(bytes);
  std::string body;
  EXPECT_EQ(ReadFrame(in.get(), body), EFrameResult::kTruncated);
  EXPECT_EQ(body, "{\"id\":1}");
  EXPECT_LT(body.capacity(), size_t{1} << 20);
}

TEST(Framing, AnUnusableLengthIsSkippedAndSaidSo) {
  struct Case {
    const char* name;
    std::string header;
    const char* logged;  // a part of what the log says
  };
  const std::string next = "Content-Length: 2\r\n\r\n{}";
  for (const Case& c : {
           Case{"no length", "Content-Type: x\r\n\r\n", "without Content-Length"},
           Case{"no number", "Content-Length: many\r\n\r\n", "(Content-Length: many)"},
           Case{"beyond 64 bits", "Content-Length: 99999999999999999999999\r\n\r\n",
                "unusable length"},
       }) {
    SCOPED_TRACE(c.name);
    std::string bytes = c.header + next;
    auto in = StreamOf(bytes);
    std::string body;
    std::string log;
    EXPECT_EQ(ReadFrame(in.get(), body, &log), EFrameResult::kBadHeader);
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    log.clear();
    EXPECT_EQ(ReadFrame(in.get(), body, &log), EFrameResult::kMessage);
    EXPECT_EQ(body, "{}");
    EXPECT_EQ(log, "");
  }
  // A length above the limit: the body is read past as it arrives, and not kept.
  std::string bytes = "Content-Length: " + std::to_string(kMaxFrameBody + 1) + "\r\n\r\nxyz";
  auto in = StreamOf(bytes);
  std::string body;
  std::string log;
  EXPECT_EQ(ReadFrame(in.get(), body, &log), EFrameResult::kTruncated);
  EXPECT_EQ(body, "");
  EXPECT_NE(log.find("above the limit"), std::string::npos) << log;
  EXPECT_NE(log.find("(3 bytes arrived)"), std::string::npos) << log;
}

}  // namespace

namespace {

// A document's text is decoded apart from the JSON library when it is long: the message
// must come out exactly as the library reads it, refusals included.
TEST(Framing, LongStringsParseAsTheLibraryParsesThem) {
  // Plain bytes are read eight at a time: each case stands at each place in such a block.
  for (size_t pad = 0; pad < 8; ++pad) {
    const std::string plain(5000 + pad, 'a');
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"plain", plain},
        {"escapes", plain + R"(\"\\\/\b\f\n\r\t\u00e9\u20AC\ud83d\ude00)"},
        {"quotes after runs of backslashes", plain + R"(\\\"\\\\\"\\)"},
        {"multi-byte", plain + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a lone high surrogate", plain + R"(\ud83d x)"},
        {"a lone low surrogate", plain + R"(\ude00)"},
        {"a bad escape", plain + R"(\x)"},
        {"a short unicode escape", plain + R"(\u12)"},
        {"a raw line end", plain + "\n"},
        {"an overlong form", plain + "\xC0\xAF"},
        {"an encoded surrogate", plain + "\xED\xA0\x80"},
        {"beyond U+10FFFF", plain + "\xF4\x90\x80\x80"},
        {"a cut sequence", plain + "\xE2\x82"},
        {"a NUL escape elsewhere", plain + R"(\u0000)"},
    };
    for (const auto& [name, text] : texts) {
      SCOPED_TRACE(name);
      for (const std::string& body :
           {R"({"jsonrpc":"2.0","method":"m","params":{"text":")" + text + R"(","n":[1,2]}})",
            R"({")" + text + R"(" : 1, "after": ")" + text + R"("})",
            R"(["short", ")" + text + R"(", ")" + text + R"("])"}) {
        const CIncomingMessage message = ParseMessage(body);
        const nlohmann::json expected = nlohmann::json::parse(body, nullptr, false);
        EXPECT_EQ(message.valid, !expected.is_discarded());
        if (message.valid && !expected.is_discarded()) {
          EXPECT_TRUE(message.value == expected);
        }
      }
    }
  }
}

}  // namespace
