#pragma once

#include <string>
#include <string_view>
#include <vector>

// Completion from the grammar itself: the reserved words that the parser accepts at the
// end of a statement begun with `prefix`, found by assembling the program's %TYPE
// statement and the prefix with each word after it, and keeping the words that the first
// diagnostic at or after the word does not stand on. A second grammar beside the parser
// would drift from it; asking the parser cannot.
//
// `prefix` runs from the statement's start (after the full stop of the one before it)
// through the blanks before the word being completed. When the prefix is itself broken
// (a stray character after it is also passed by) every word is offered.
std::vector<std::string> AcceptedWords(const std::string& typeStatement, std::string_view prefix);

// The text of the statement around a byte offset: from its start (just after the full stop
// of the statement before it, skipping comments and strings) to the offset. Empty when the
// offset is inside a comment or a string.
std::string_view StatementPrefix(std::string_view text, size_t offset, bool& inComment);
