#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "lexer/lexema.h"
#include "microcode/formatpacker.h"

// The hardware codes that words of the language stand for, each table pairing a token with
// the value the packer takes for it. The token numbers carry no meaning of their own: a
// keyword's code is read from its row, never computed from its place in the token list.
struct CTokenCode {
  int32_t token;
  uint32_t code;
};

// The code of the token in the table, or none when the table does not hold it.
template <size_t N>
constexpr std::optional<uint32_t> CodeOf(const CTokenCode (&table)[N], int32_t token) {
  for (const CTokenCode& row : table) {
    if (row.token == token) return row.code;
  }
  return std::nullopt;
}

// PRM0..PRM7: the parameter RAM words 0..7 of the current channel.
inline constexpr CTokenCode kParameterCodes[] = {
    {kTokPrm0, 0}, {kTokPrm1, 1}, {kTokPrm2, 2}, {kTokPrm3, 3},
    {kTokPrm4, 4}, {kTokPrm5, 5}, {kTokPrm6, 6}, {kTokPrm7, 7},
};

// IF condition = value: the branch condition field of format 3. TRUE and FALSE are not
// here: they are condition 15 with the sense in the value bit.
inline constexpr CTokenCode kConditionCodes[] = {
    {kTokLessThan, 0}, {kTokLowSame, 1}, {kTokV, 2},     {kTokN, 3},     {kTokC, 4},
    {kTokZ, 5},        {kTokFlag1, 6},   {kTokFlag0, 7}, {kTokTdl, 8},   {kTokMrl, 9},
    {kTokLsl, 10},     {kTokHsq1, 11},   {kTokHsq0, 12}, {kTokPsl, 13},  {kTokFlag2, 14},
    {kTokPin, CFormatPacker::kPinBranch},
};
inline constexpr uint32_t kAlwaysCondition = 15;

// PAC := action: the pin action control, a match action and a transition detection
// each naming one of the four codes.
inline constexpr CTokenCode kPacCodes[] = {
    {kTokNoChange, 0}, {kTokNoDetect, 0}, {kTokHigh, 1},     {kTokLowHigh, 1},
    {kTokLow, 2},      {kTokHighLow, 2},  {kTokToggle, 3},   {kTokAnyTrans, 3},
};

// TBS := selection: the time base of the channel, input or output, with the match and
// capture timers it uses.
inline constexpr CTokenCode kTbsCodes[] = {
    {kTokInM1C1, 0},  {kTokInM2C1, 1},  {kTokInM1C2, 2},  {kTokInM2C2, 3},
    {kTokOutM1C1, 4}, {kTokOutM2C1, 5}, {kTokOutM1C2, 6}, {kTokOutM2C2, 7},
};

// The end group (DEC_RETURN, REPEAT, END) and the flow group (GOTO, CALL, RETURN): the
// kind the packer encodes.
inline constexpr CTokenCode kEndKinds[] = {{kTokDecReturn, 0}, {kTokRepeat, 1}, {kTokEnd, 2}};
inline constexpr CTokenCode kFlowKinds[] = {{kTokGoto, 0}, {kTokCall, 1}, {kTokReturn, 2}};

// The control word (kControlWords, microcode/formats.h) each reserved word of the same
// spelling stands for, by token; nullptr for a word that is none. The AU's words are
// reserved AU fields, the channel's CHAN fields, so the parser takes each where its group
// stands; a control word that is no reserved word of its group does not compile.
inline constexpr std::array<const CControlWord*, kTokCount> kControlWordsByToken = [] {
  std::array<const CControlWord*, kTokCount> words{};
  size_t found = 0;
#define KAVRELL_KEYWORD(tok, word, wordGroup)                                          \
  for (const CControlWord& control : kControlWords) {                                   \
    if (std::string_view(control.spelling) == (word)) {                                  \
      const bool au = control.group == EControlGroup::kAu;                               \
      if (EKeywordGroup::k##wordGroup != (au ? EKeywordGroup::kAuField                   \
                                             : EKeywordGroup::kChanField)) {             \
        throw "a control word is a reserved word of the other group";                    \
      }                                                                                  \
      words[tok] = &control;                                                             \
      ++found;                                                                           \
    }                                                                                    \
  }
#include "lexer/keywords.def"
  if (found != std::size(kControlWords)) throw "a control word is no reserved word";
  return words;
}();

// The control word of the token, when it is one and belongs to group.
constexpr const CControlWord* ControlWordOf(int32_t token, EControlGroup group) {
  if (token < 0 || token >= kTokCount) return nullptr;
  const CControlWord* control = kControlWordsByToken[static_cast<size_t>(token)];
  return control != nullptr && control->group == group ? control : nullptr;
}
