#pragma once

#include <string>

#include "image/symfile.h"
#include "image/tabfile.h"

// The binary table files as text for people (aligned columns) or as JSON for scripts,
// with exactly the fields the files hold, in file order. Texts of the files are bytes;
// JSON gets them as Latin-1, so that every byte survives.
//
// A damaged file is shown as far as it was read; the JSON then carries a "damage" object
// with the offset and the text.

std::string SymText(const CSymFile& file);
std::string SymJson(const CSymFile& file);
std::string TabText(const CTabFile& file);
std::string TabJson(const CTabFile& file);
