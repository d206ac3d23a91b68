// The framing of messages: what a header block announces against what arrives.

#include "lsp/jsonrpc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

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
