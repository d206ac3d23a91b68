#pragma once

#include <optional>
#include <string>
#include <string_view>

// The JSON string whose text (without its quotes, escapes as written) is `escaped`, decoded
// to UTF-8; none when the JSON grammar refuses it (a raw control character, a bad escape, a
// lone surrogate, bytes that are no UTF-8), so that the caller can leave the decision to the
// JSON library. A document's whole text travels as one such string: decoding it here, a
// run of plain bytes at a time, is several times faster than the library's lexer.
std::optional<std::string> DecodeJsonString(std::string_view escaped);
