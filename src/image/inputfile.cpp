/*
 * Reads a named file or standard input up to a byte limit and turns each kind of failure into one
 * error text that already names the input, leaving the text empty on success.
 */
#include "image/inputfile.h"

#include "platform/files.h"

namespace {

std::string TooLong(uint64_t limit) {
  return "longer than the " + std::to_string(limit) + " bytes a file of its kind can hold";
}

}  // namespace

CInputFile ReadInputFile(const std::string& name, uint64_t limit,
                         const std::function<bool(std::string_view)>& enough) {
  CInputFile file;
  // Only the exact name "-" selects standard input; a file of that name is reached as "./-".
  if (name == "-") {
    const CReadOutcome outcome = ReadStandardInput(limit, file.bytes, enough);
    if (outcome.failure == EReadFailure::kTooLong) {
      file.error = "standard input is " + TooLong(limit);
    } else if (!outcome.Read()) {
      file.error = "cannot read standard input: " + outcome.systemText;
    }
    return file;
  }
  const CReadOutcome outcome = ReadWholeFile(name, limit, file.bytes, enough);
  switch (outcome.failure) {
    case EReadFailure::kNone:
      break;
    case EReadFailure::kCannotOpen:
    case EReadFailure::kCannotRead:
      // For these two failures the system's text gives the cause; the cases below have fixed
      // wording.
      file.error = name + ": cannot read: " + outcome.systemText;
      break;
    case EReadFailure::kDirectory:
      file.error = name + ": cannot read: it is a directory";
      break;
    case EReadFailure::kNotRegular:
      file.error = name + ": cannot read: it is no regular file";
      break;
    case EReadFailure::kTooLong:
      file.error = name + ": " + TooLong(limit);
      break;
  }
  return file;
}
