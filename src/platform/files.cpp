#include "platform/files.h"

#include <algorithm>
#include <vector>

#include "platform/readhandle.h"

namespace {

// Pieces of a stream or of a file whose end is not where its size said.
constexpr size_t kPiece = size_t{1} << 20;

// Reads to the end, or to one byte past `limit`, so that a longer file is told from one of
// the limit. A file of known size is read straight into the content in one piece (unless
// `enough` is to be asked after each), then a small probe tells its end from growth; only
// bytes past the known size, or of a stream, go through pieces appended to the content.
CReadOutcome ReadToEnd(CReadHandle& file, uint64_t limit, std::string& content,
                       const ReadEnough& enough) {
  CReadOutcome outcome;
  content.clear();
  if (file.sizeKnown && file.size > limit) {
    outcome.failure = EReadFailure::kTooLong;
    return outcome;
  }
  std::vector<char> piece;
  char probe[4096];
  while (content.size() <= limit) {
    const uint64_t room = limit + 1 - content.size();
    size_t got = 0;
    if (!enough && file.sizeKnown && content.size() < file.size) {
      const size_t before = content.size();
      content.resize(static_cast<size_t>(file.size));
      if (!ReadPiece(file, content.data() + before, content.size() - before, got,
                     outcome.systemText)) {
        outcome.failure = EReadFailure::kCannotRead;
        break;
      }
      content.resize(before + got);
    } else {
      const bool probing = piece.empty() && file.sizeKnown && !enough;
      if (!probing && piece.empty()) piece.resize(kPiece);
      char* into = probing ? probe : piece.data();
      const size_t want = static_cast<size_t>(
          std::min<uint64_t>(probing ? sizeof probe : piece.size(), room));
      if (!ReadPiece(file, into, want, got, outcome.systemText)) {
        outcome.failure = EReadFailure::kCannotRead;
        break;
      }
      content.append(into, got);
      if (got > 0 && enough && enough(content)) break;
    }
    if (got == 0) break;
  }
  if (outcome.failure == EReadFailure::kNone && content.size() > limit) {
    outcome.failure = EReadFailure::kTooLong;
  }
  if (outcome.failure != EReadFailure::kNone) content.clear();
  return outcome;
}

}  // namespace

CReadOutcome ReadWholeFile(const std::string& path, uint64_t limit, std::string& content,
                           const ReadEnough& enough) {
  content.clear();
  CReadHandle file;
  CReadOutcome outcome = OpenForReading(path, file);
  if (!outcome.Read()) return outcome;
  try {
    outcome = ReadToEnd(file, limit, content, enough);
  } catch (...) {
    CloseForReading(file);
    throw;
  }
  CloseForReading(file);
  return outcome;
}

CReadOutcome ReadStandardInput(uint64_t limit, std::string& content, const ReadEnough& enough) {
  CReadHandle input = StandardInputForReading();
  return ReadToEnd(input, limit, content, enough);
}

bool CTemporaryFile::CloseOnto(const std::string& target) {
  if (!IsOpen()) return false;
  if (!CloseHandle() || !RenameReplacing(path_, target)) {
    Discard();
    return false;
  }
  path_.clear();
  return true;
}
