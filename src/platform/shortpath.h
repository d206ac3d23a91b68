#pragma once

#include <string>
#include <string_view>

// The short (8.3) form of a path, for the file table of the debugger table file, whose
// readers expect a name of at most 12 characters and a directory of at most 80. An empty
// result when there is none.
//
// Windows: the system's short path of an existing file (GetShortPathNameW), separated by
// '\' as the system writes it.
//
// POSIX has no such form; its nearest equivalent: every component of the path is replaced
// by its 8.3 alias (ShortName) and upper-cased, with '/' kept as the separator. An empty
// path gives an empty result.
std::string ShortPath(std::string_view path);

// POSIX only, where the file system makes no aliases: the 8.3 alias of one path
// component, upper-cased. A component that already is a valid 8.3 name (1 to 8
// characters, optionally a point and 1 to 3 more, none of them a blank or a character
// such names exclude) stays as it is. Any other gets the first alias that 8.3 file
// systems make: blanks, leading points and the points inside the base name dropped,
// excluded characters replaced by '_', the first 6 characters of the base name, "~1", and
// a point with the first 3 characters of the extension when there is one.
std::string ShortName(std::string_view component);
