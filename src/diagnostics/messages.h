#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The message catalogue: numbered texts, all of them held in diagnostics/messages.def.

// The text of a message number, at most 79 characters; empty for an unknown number.
std::string MessageText(uint32_t number);

// The same text of a diagnostic, where it is kept: no memory is needed to get it, so the
// report of running out of memory can use it. Empty for the usage and the banner.
std::string_view MessageView(uint32_t number);

// Whether the catalogue has a text for the number (an empty text counts as none).
bool HasMessage(uint32_t number);

// The banner line (30002 formatted with version 5.0), without a line end.
std::string BannerText();

// The usage text (30001) around `optionLines`, the lines the option rows make
// (kavrell/options.h: UsageText()), each ended by "\n" like every line of it.
std::string UsageText(std::string_view optionLines);

// Numbers from 500 on are warnings; an assembly with warnings alone has no errors.
constexpr bool IsWarning(int64_t number) { return number >= 500; }

// The name of every message. Diagnostics are raised and compared by these names, never
// by their numbers: errors are kErr..., warnings kWarn..., other texts kMsg....
enum EMessage : uint32_t {
#define MESSAGE(name, number, text) name = number,
#include "diagnostics/messages.def"
};
