#pragma once

#include <cstdint>
#include <cstddef>
#include <string>

// The console lines of diagnostics, composed from the catalogue's formats.

// "ERROR n in file, line l, text[, extra]" for an error; for a warning "WARNING n in file,
// line l, text", or "WARNING n in file, text" when line is -1. Each ends with a line end.
std::string DiagnosticLine(uint32_t number, const std::string& extra, const std::string& file,
                           int32_t line);
// The message of a fatal diagnostic as the console shows it: the text, and the extra
// text after a blank when there is one. Without a line end.
std::string FatalMessage(uint32_t number, const std::string& extra);

// The console line of a fatal diagnostic without extra text (the text and a line end),
// made in the caller's buffer without allocating, for the report of running out of
// memory. Returns its length; the line is cut to the buffer.
size_t FatalLine(uint32_t number, char* buffer, size_t size) noexcept;
