#include "platform/files.h"

#include <algorithm>
#include <vector>

#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/readhandle.h"

namespace {

// Pieces of a stream or of a file whose end is not where its size said.
constexpr size_t kPiece = size_t{1} << 20;
// The most a read looked at piece by piece sets aside at its start.
constexpr uint64_t kReserveAhead = uint64_t{256} << 20;
// A file from this size on is read into a buffer whose pages are had beforehand, in one
// call, and read at its offsets straight into it. The first touch of a fresh buffer costs
// a page fault a page: for a source of a hundred megabytes more than the read itself.
// (Parts taken on threads side by side made a run on three cores faster, but not one on
// a single core, where the same work is done in turn.)
constexpr uint64_t kLargeContent = uint64_t{8} << 20;

// Reads the file from its start into the whole of data, each read at its own offset. True
// when it was read whole: the handle then stands behind it. Otherwise (a read failed, or
// the file ended early) the handle still stands at the start, where a read in one piece
// takes over.
bool ReadWholeAt(const CReadHandle& file, char* data, size_t size) {
  std::string systemText;
  size_t done = 0;
  while (done < size) {
    size_t got = 0;
    if (!ReadPieceAt(file, done, data + done, size - done, got, systemText) || got == 0) {
      return false;
    }
    done += got;
  }
  return SeekForReading(file, size);
}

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
  // Read piece by piece to be looked at as it arrives, a file of known size still goes
  // into one allocation: appends that outgrow the string would copy it again and again.
  // Only reserved, not touched, where the system commits memory only when it is touched;
  // up to a bound, for a system that commits it at once and a file given up on early.
  if (enough && file.sizeKnown) {
    content.reserve(static_cast<size_t>(std::min<uint64_t>(file.size, kReserveAhead)));
  }
  std::vector<char> piece;
  char probe[4096];
  while (content.size() <= limit) {
    const uint64_t room = limit + 1 - content.size();
    size_t got = 0;
    if (!enough && file.sizeKnown && content.size() < file.size) {
      const size_t before = content.size();
      const bool large = before == 0 && file.size >= kLargeContent;
      if (large) {
        // Reserved first, so that its pages are had before the resize touches them.
        content.reserve(static_cast<size_t>(file.size));
        PrefaultBuffer(content.data(), content.capacity());
      }
      content.resize(static_cast<size_t>(file.size));
      if (large && ReadWholeAt(file, content.data(), content.size())) {
        got = content.size();
      } else if (!ReadPiece(file, content.data() + before, content.size() - before, got,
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

// Opens the file at path, has read(handle) read it and closes it, also when read raises.
template <typename Read>
CReadOutcome ReadOpened(const std::string& path, const Read& read) {
  CReadHandle file;
  CReadOutcome outcome = OpenForReading(path, file);
  if (!outcome.Read()) return outcome;
  try {
    outcome = read(file);
  } catch (...) {
    CloseForReading(file);
    throw;
  }
  CloseForReading(file);
  return outcome;
}

// A large file of known size read straight into fresh memory, then the probe that
// tells its end from growth. True when that settled the read (`outcome` says how it went);
// false, with the handle back at the start, when the file is no such file, a part came
// short or the file grew: the read into a string then takes over.
bool ReadLargeUnfilled(const CReadHandle& file, uint64_t limit, CFileBytes& content,
                       CReadOutcome& outcome) {
  if (!file.sizeKnown || file.size < kLargeContent || file.size > limit) return false;
  const auto size = static_cast<size_t>(file.size);
  // Default-initialised, not zeroed: its pages are had in one call and then written once.
  std::unique_ptr<char[]> bytes(new char[size]);
  PrefaultBuffer(bytes.get(), size);
  if (!ReadWholeAt(file, bytes.get(), size)) return false;
  char probe = 0;
  size_t got = 0;
  const bool read = ReadPiece(file, &probe, 1, got, outcome.systemText);
  if (read && got == 0) {
    content = CFileBytes(std::move(bytes), size);
    return true;
  }
  // The file grew while it was read: it is read again from its start.
  if (read && SeekForReading(file, 0)) return false;
  outcome.failure = EReadFailure::kCannotRead;
  return true;
}

}  // namespace

std::string CFileBytes::TakeText() {
  std::string text = bytes_ ? std::string(View()) : std::move(text_);
  *this = CFileBytes();
  return text;
}

CReadOutcome ReadWholeFile(const std::string& path, uint64_t limit, CFileBytes& content) {
  content = CFileBytes();
  return ReadOpened(path, [limit, &content](CReadHandle& file) {
    CReadOutcome outcome;
    if (ReadLargeUnfilled(file, limit, content, outcome)) return outcome;
    std::string text;
    outcome = ReadToEnd(file, limit, text, nullptr);
    content = CFileBytes(std::move(text));
    return outcome;
  });
}

CReadOutcome ReadWholeFile(const std::string& path, uint64_t limit, std::string& content,
                           const ReadEnough& enough) {
  content.clear();
  return ReadOpened(path, [limit, &content, &enough](CReadHandle& file) {
    return ReadToEnd(file, limit, content, enough);
  });
}

CReadOutcome ReadStandardInput(uint64_t limit, std::string& content, const ReadEnough& enough) {
  CReadHandle input = StandardInputForReading();
  return ReadToEnd(input, limit, content, enough);
}

void CSetAsideFile::Remove() {
  if (!path_.empty()) DeleteFileQuietly(path_);
  path_.clear();
}

bool CTemporaryFile::CloseOnto(const std::string& target) {
  if (!IsOpen()) return false;
  if (!CloseHandle() || !RenameReplacing(path_, target)) {
    Discard();
    return false;
  }
  path_.clear();
  reused_ = false;
  return true;
}
