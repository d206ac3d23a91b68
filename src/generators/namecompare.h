#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Whether name a comes before name b in the label table's order: a < b as string_view
// compares them (unsigned bytes, a name before any longer one it begins), eight bytes a
// step and with no call. A label's key is seldom longer than two steps, and the reading
// that finds a table nearly sorted compares every name with the one before.
inline bool NameBefore(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  const auto word = [](const char* at) {
    uint64_t w = 0;
    std::memcpy(&w, at, sizeof w);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w;
  };
  if (common >= 8) {
    // The whole steps, then the last eight bytes of the common part, which may overlap
    // the step before: bytes already found equal change nothing.
    for (size_t at = 0;; at += 8) {
      if (at + 8 > common) at = common - 8;
      const uint64_t x = word(a.data() + at);
      const uint64_t y = word(b.data() + at);
      if (x != y) return x < y;
      if (at + 8 == common) break;
    }
  } else if (common > 0) {
    uint64_t x = 0;
    uint64_t y = 0;
    for (size_t i = 0; i < common; ++i) {
      x = (x << 8) | static_cast<uint8_t>(a[i]);
      y = (y << 8) | static_cast<uint8_t>(b[i]);
    }
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}
