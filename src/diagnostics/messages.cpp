#include "diagnostics/messages.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

struct MessageRow {
  EMessage number;
  std::string_view text;
};

// Sorted by number, so a text is found by binary search. Texts of no diagnostic that the
// catalogue composes (usage, banner) and "no message" have empty rows.
constexpr MessageRow kCatalogue[] = {
#define MESSAGE(name, number, text) {name, text},
#include "diagnostics/messages.def"
};

constexpr size_t kTextLimit = 79;  // the text buffer holds 80 characters, terminator included

constexpr bool IsSorted() {
  for (size_t i = 1; i < std::size(kCatalogue); ++i) {
    if (kCatalogue[i - 1].number >= kCatalogue[i].number) return false;
  }
  return true;
}
static_assert(IsSorted(), "the catalogue must be sorted by number, without duplicates");

constexpr std::string_view kCopyright = "Copyright (c) 2026 The KAVRELL developers";

// The usage lines, each ended by a line end when printed, and the place of the options.
struct UsageRow {
  bool options;  // the option lines go here
  std::string_view text;
};
constexpr UsageRow kUsageLines[] = {
#define USAGE_LINE(text) {false, text},
#define USAGE_OPTIONS() {true, {}},
#include "diagnostics/messages.def"
};

std::string_view Lookup(uint32_t number) {
  auto it = std::lower_bound(std::begin(kCatalogue), std::end(kCatalogue), number,
                             [](const MessageRow& row, uint32_t n) { return row.number < n; });
  if (it == std::end(kCatalogue) || it->number != number) return {};
  return it->text;
}

}  // namespace

std::string MessageText(uint32_t number) {
  // The banner is a composed text; so is the usage, by the command line (UsageText).
  if (number == kMsgBanner) return BannerText();
  std::string_view text = Lookup(number);
  return std::string(text.substr(0, kTextLimit));
}

std::string_view MessageView(uint32_t number) {
  return Lookup(number).substr(0, kTextLimit);
}

bool HasMessage(uint32_t number) {
  return number == kMsgUsage || number == kMsgBanner || !Lookup(number).empty();
}

std::string BannerText() {
  constexpr int kMajor = 5;
  constexpr int kMinor = 0;
  return "KAVRELL " + std::to_string(kMajor) + "." + std::to_string(kMinor) + " " +
         std::string(kCopyright);
}

std::string UsageText(std::string_view optionLines) {
  std::string text;
  for (const UsageRow& row : kUsageLines) {
    if (row.options) {
      text.append(optionLines);
      continue;
    }
    text.append(row.text);
    text.push_back('\n');
  }
  return text;
}
