#include "generators/lstgenerator.h"
#include "generators/namecompare.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <future>
#include <system_error>
#include <utility>
#include <vector>

#include "assembly/assembly.h"
#include "diagnostics/kavrellexception.h"
#include "diagnostics/messages.h"
#include "program/rom.h"

namespace {

using LargeWords = std::vector<uint64_t, CLargeAllocator<uint64_t>>;

// Fewer labels than this are sorted in the time a thread takes to start.
constexpr size_t kLabelsSortedAside = 4096;

// The result is cut to 31 characters. The format must take exactly one unsigned long.
std::string Format(const char* format, unsigned long value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Right-aligned decimal in at least width characters, blanks in front.
char* PutDecimal(char* out, uint64_t value, size_t width) {
  // The digits come out lowest first and are copied back in reverse. A 64-bit value has at most 20
  // of them.
  char digits[24];
  size_t n = 0;
  // The test stands at the end so that 0 still gives one digit.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = n; i < width; ++i) *out++ = ' ';
  while (n > 0) *out++ = digits[--n];
  return out;
}

// Upper-case hexadecimal in at least width digits, zeros in front.
char* PutHex(char* out, uint64_t value, size_t width) {
  char digits[24];
  size_t n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[value % 16];
    value /= 16;
  } while (value != 0);
  for (size_t i = n; i < width; ++i) *out++ = '0';
  while (n > 0) *out++ = digits[--n];
  return out;
}

// Puts order[0, n), whose names share their first `depth` bytes, into buckets by the first
// byte at or after depth where they differ; depth becomes that byte's place. Bucket b
// runs from start[b] to start[b + 1]: bucket 0 holds a name that ends there, bucket
// c + 1 the names with byte c there. False when the names cannot be told apart (fewer
// than two of them).
template <typename NameOf>
bool SplitByName(uint32_t* order, uint32_t* scratch, size_t n, size_t& depth,
                 const NameOf& nameOf, std::array<size_t, 258>& start) {
  if (n < 2) return false;
  // Bytes all the names share are passed over at once.
  const std::string_view first = nameOf(order[0]);
  size_t common = first.size();
  for (size_t i = 1; i < n && common > depth; ++i) {
    const std::string_view name = nameOf(order[i]);
    size_t k = depth;
    const size_t limit = std::min(common, name.size());
    while (k < limit && name[k] == first[k]) ++k;
    common = k;
  }
  depth = std::max(depth, common);
  const auto bucketOf = [&nameOf, &depth](uint32_t item) -> size_t {
    const std::string_view name = nameOf(item);
    return name.size() > depth ? static_cast<uint8_t>(name[depth]) + 1u : 0u;
  };
  for (;;) {
    start.fill(0);
    for (size_t i = 0; i < n; ++i) ++start[bucketOf(order[i]) + 1];
    const auto most = std::max_element(start.begin(), start.end());
    if (*most != n) break;
    // One bucket holds them all: the byte is common to every name.
    if (most == start.begin() + 1) return false;
    ++depth;
  }
  for (size_t b = 1; b < 258; ++b) start[b] += start[b - 1];
  std::array<size_t, 258> fill = start;
  for (size_t i = 0; i < n; ++i) scratch[fill[bucketOf(order[i])]++] = order[i];
  std::copy(scratch, scratch + n, order);
  return true;
}

// Sorts order[0, n) by the names nameOf gives, byte by byte as unsigned values, a shorter
// name before any longer one it begins; the names share their first `depth` bytes and are
// distinct. A most-significant-byte-first radix sort: its cost is the bytes that tell the
// names apart, not n log n comparisons. It sorts positions, 4 bytes each and as many again
// of scratch, not copies of the names.
template <typename NameOf>
void SortByName(uint32_t* order, uint32_t* scratch, size_t n, size_t depth,
                const NameOf& nameOf) {
  for (;;) {
    if (n < 24) {
      for (size_t i = 1; i < n; ++i) {
        const uint32_t item = order[i];
        const std::string_view name = nameOf(item).substr(depth);
        size_t j = i;
        while (j > 0 && name < nameOf(order[j - 1]).substr(depth)) {
          order[j] = order[j - 1];
          --j;
        }
        order[j] = item;
      }
      return;
    }
    std::array<size_t, 258> start;
    if (!SplitByName(order, scratch, n, depth, nameOf, start)) return;
    size_t largest = 1;
    for (size_t b = 1; b < 257; ++b) {
      if (start[b + 1] - start[b] > start[largest + 1] - start[largest]) largest = b;
    }
    // Each bucket but the largest in a call of its own; the largest in this loop, so the
    // calls nest no deeper than log n.
    for (size_t b = 1; b < 257; ++b) {
      const size_t size = start[b + 1] - start[b];
      if (b == largest || size < 2) continue;
      SortByName(order + start[b], scratch + start[b], size, depth + 1, nameOf);
    }
    order += start[largest];
    scratch += start[largest];
    n = start[largest + 1] - start[largest];
    ++depth;
  }
}

// Sorts the positions 0 to n - 1 by the names nameOf gives, as SortByName does, for a
// large table, in one word a name: the sort key in its high bits, the position in its low
// ones, and the position alone in the word that is returned.
//
// The key is made of the first 16 bytes of the name with the bits every name has alike
// taken out (a bit alike in all compares equal, so the rest keep the order): labels that
// count up in decimal differ in four bits of a digit, and not at all in a prefix they
// share. Where the bits left do not fit beside the position, the last of them are
// dropped. The names are read twice in their own order: for the bits alike, and for the
// keys, which are then moved to their parts by their first bits, in place; each part is
// then sorted by the rest of its keys' bits, a byte at a time from the last, and only names
// whose keys are equal are read again, a few at a time, and told apart byte by byte. A
// byte-by-byte sort of the whole table instead reads every name once a level, all over
// memory, and needs as much scratch again as the order.
constexpr size_t kWindow = 16;


template <typename NameOf, typename Keep>
LargeWords SortByKey(size_t n, size_t kept, const NameOf& nameOf, const Keep& keep) {
  const auto windowOf = [&nameOf](uint32_t i) {
    const std::string_view name = nameOf(i);
    std::array<uint64_t, kWindow / 8> words{};
    std::memcpy(words.data(), name.data(), std::min(name.size(), kWindow));
    return words;
  };
  std::array<uint64_t, kWindow / 8> alike;
  alike.fill(~uint64_t{0});
  std::array<uint64_t, kWindow / 8> seen{};
  // Names that came in ascending order already need no sort, and names that came so but
  // for a few need little: numbered labels, a generated table, where a label referred to
  // before the ones defined ahead of it took its record early. A first reading writes down
  // the names that come after all before them, and sets the few others aside; with more
  // of those than one in 64 it gives up, and the sort writes over what it wrote. Else the
  // ones set aside are sorted and each put in its place among the others, found by a
  // binary search, the names after it moved up at once.
  LargeWords items(kept);
  {
    std::vector<uint32_t> late;
    const size_t mostLate = kept / 64;
    size_t k = 0;
    bool nearly = true;
    std::string_view greatest;
    for (uint32_t i = 0; i < n && nearly; ++i) {
      if (!keep(i)) continue;
      // As many kept as counted: one more would mean the caller's count is wrong.
      if (k + late.size() == kept) Raise(kErrUnexpected, true);
      const std::string_view name = nameOf(i);
      // Compared as unsigned bytes, a name before any longer one it begins.
      if (k == 0 || NameBefore(greatest, name)) {
        greatest = name;
        items[k++] = i;
      } else {
        late.push_back(i);
        nearly = late.size() <= mostLate;
      }
    }
    if (nearly) {
      if (k + late.size() != kept) Raise(kErrUnexpected, true);
      std::vector<uint32_t> scratch(late.size());
      SortByName(late.data(), scratch.data(), late.size(), 0, nameOf);
      size_t end = kept;  // items[end, kept) are in their places
      for (size_t b = late.size(); b-- > 0;) {
        const std::string_view name = nameOf(late[b]);
        size_t low = 0;
        size_t high = k;
        while (low < high) {
          const size_t middle = low + (high - low) / 2;
          if (name < nameOf(static_cast<uint32_t>(items[middle]))) {
            high = middle;
          } else {
            low = middle + 1;
          }
        }
        std::copy_backward(items.begin() + static_cast<ptrdiff_t>(low),
                           items.begin() + static_cast<ptrdiff_t>(k),
                           items.begin() + static_cast<ptrdiff_t>(end));
        end -= k - low;
        k = low;
        items[--end] = late[b];
      }
      return items;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (!keep(i)) continue;
    const auto words = windowOf(i);
    for (size_t w = 0; w < words.size(); ++w) {
      alike[w] &= words[w];
      seen[w] |= words[w];
    }
  }
  std::array<uint8_t, kWindow> alikeBytes;
  std::array<uint8_t, kWindow> seenBytes;
  std::memcpy(alikeBytes.data(), alike.data(), kWindow);
  std::memcpy(seenBytes.data(), seen.data(), kWindow);
  // The bytes that make the key, in order: where, their differing bits packed together
  // (a table of the byte's values) less the ones dropped, and how many are kept.
  struct KeyByte {
    size_t at;
    unsigned width;
    std::array<uint8_t, 256> packed;
  };
  std::vector<KeyByte> keyBytes;
  const auto positionBits = static_cast<unsigned>(std::bit_width(n - 1));
  unsigned room = 64 - positionBits;
  unsigned keyBits = 0;
  for (size_t b = 0; b < kWindow && room > 0; ++b) {
    const unsigned mask = static_cast<unsigned>(alikeBytes[b] ^ seenBytes[b]);
    const auto width = static_cast<unsigned>(std::popcount(mask));
    if (width == 0) continue;
    KeyByte key{b, std::min(width, room), {}};
    for (unsigned value = 0; value < 256; ++value) {
      unsigned out = 0;
      for (int bit = 7; bit >= 0; --bit) {
        if ((mask >> bit) & 1u) out = (out << 1) | ((value >> bit) & 1u);
      }
      key.packed[value] = static_cast<uint8_t>(out >> (width - key.width));
    }
    room -= key.width;
    keyBits += key.width;
    keyBytes.push_back(key);
  }
  const auto keyOf = [&](uint32_t i) {
    const std::string_view name = nameOf(i);
    uint64_t key = 0;
    for (const KeyByte& byte : keyBytes) {
      const unsigned value = byte.at < name.size() ? static_cast<uint8_t>(name[byte.at]) : 0u;
      key = (key << byte.width) | byte.packed[value];
    }
    return key;
  };
  // Parts by the first bits of the key.
  const unsigned partBits = std::min(keyBits, 11u);
  const unsigned partShift = keyBits - partBits;
  std::vector<size_t> start((size_t{1} << partBits) + 1, 0);
  for (uint32_t i = 0, k = 0; i < n; ++i) {
    if (!keep(i)) continue;
    if (k == kept) Raise(kErrUnexpected, true);
    const uint64_t key = keyOf(i);
    items[k++] = (key << positionBits) | i;
    ++start[(key >> partShift) + 1];
  }
  for (size_t p = 1; p < start.size(); ++p) start[p] += start[p - 1];
  // Each key to its part in place: a key taken out of a part's next place goes to the
  // next place of its own part, and the key found there in its turn, until one belongs
  // where the first was taken.
  const unsigned partOfShift = positionBits + partShift;
  const auto partOf = [partOfShift](uint64_t item) {
    return partOfShift >= 64 ? size_t{0} : static_cast<size_t>(item >> partOfShift);
  };
  {
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (size_t p = 0; p + 1 < start.size(); ++p) {
      while (next[p] < start[p + 1]) {
        uint64_t item = items[next[p]];
        for (size_t home = partOf(item); home != p; home = partOf(item)) {
          std::swap(item, items[next[home]++]);
        }
        items[next[p]++] = item;
      }
    }
  }
  size_t largest = 0;
  for (size_t p = 0; p + 1 < start.size(); ++p) largest = std::max(largest, start[p + 1] - start[p]);
  // Each part by the bits below its first ones, a byte at a time from the last; a byte
  // every key of the part has alike is passed over.
  LargeWords other(largest);
  for (size_t p = 0; p + 1 < start.size(); ++p) {
    uint64_t* const part = items.data() + start[p];
    const size_t size = start[p + 1] - start[p];
    if (size < 2) continue;
    for (unsigned shift = positionBits; shift < positionBits + partShift; shift += 8) {
      const uint64_t mask = (uint64_t{1} << std::min(8u, positionBits + partShift - shift)) - 1;
      std::array<size_t, 256> count{};
      for (size_t k = 0; k < size; ++k) ++count[(part[k] >> shift) & mask];
      if (std::find(count.begin(), count.end(), size) != count.end()) continue;
      size_t sum = 0;
      for (size_t& c : count) sum += std::exchange(c, sum);
      for (size_t k = 0; k < size; ++k) other[count[(part[k] >> shift) & mask]++] = part[k];
      std::copy(other.begin(), other.begin() + static_cast<ptrdiff_t>(size), part);
    }
  }
  other = {};
  const uint64_t positionMask = (uint64_t{1} << positionBits) - 1;
  std::vector<uint32_t> run;
  std::vector<uint32_t> scratch;
  for (size_t i = 0; i < kept;) {
    size_t j = i + 1;
    while (j < kept && (items[j] >> positionBits) == (items[i] >> positionBits)) ++j;
    if (j - i >= 2) {
      run.clear();
      for (size_t k = i; k < j; ++k) run.push_back(static_cast<uint32_t>(items[k] & positionMask));
      scratch.resize(run.size());
      SortByName(run.data(), scratch.data(), run.size(), 0, nameOf);
      std::copy(run.begin(), run.end(), items.begin() + static_cast<ptrdiff_t>(i));
    } else {
      items[i] &= positionMask;
    }
    i = j;
  }
  return items;
}

// Tables smaller than this are sorted byte by byte; larger ones by key.
constexpr size_t kSortedByKeyFrom = 64;

// The positions 0 to n - 1 that keep accepts, kept of them, in the order of their names.
template <typename NameOf, typename Keep>
LargeWords NameOrder(size_t n, size_t kept, const NameOf& nameOf, const Keep& keep) {
  if (kept >= kSortedByKeyFrom) return SortByKey(n, kept, nameOf, keep);
  std::vector<uint32_t> order;
  order.reserve(kept);
  for (uint32_t i = 0; i < n; ++i) {
    if (keep(i)) order.push_back(i);
  }
  std::vector<uint32_t> scratch(order.size());
  SortByName(order.data(), scratch.data(), order.size(), 0, nameOf);
  return {order.begin(), order.end()};
}

template <typename List>
LargeWords NameOrder(const List& list) {
  return NameOrder(
      list.size(), list.size(), [&list](uint32_t i) { return list[i].name; },
      [](uint32_t) { return true; });
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Elementary writers

void CLstGenerator::BeginLine() {
  // The break waits until another line really comes, so a page that is exactly full at the end of
  // the listing is not followed by an empty one.
  if (remaining_ == 0) NewPage(true);
}

void CLstGenerator::EndLine() {
  file_.AppendText("\r\n");
  CountLine();
}

void CLstGenerator::CountLine() {
  if (remaining_ > 0) --remaining_;
}

// Can be called repeatedly within one line: remaining_ changes only in EndLine, so once the line
// has begun BeginLine cannot break the page in its middle.
void CLstGenerator::WriteText(std::string_view text, bool newline) {
  BeginLine();
  file_.AppendText(text);
  if (newline) EndLine();
}

// Text longer than width is cut with or without pad; pad only decides whether shorter text is
// filled with blanks.
void CLstGenerator::WriteField(std::string_view text, size_t width, bool pad, bool newline) {
  std::string copy(text.substr(0, width));
  if (pad) copy.resize(width, ' ');
  WriteText(copy, newline);
}

void CLstGenerator::WriteBankAddress(int32_t bank, int32_t address, bool newline) {
  // Bank and address within it as "%01lu/%03lu": both fit their widths exactly.
  const uint32_t within = static_cast<uint32_t>(address) % kBankWords;
  const char text[5] = {static_cast<char>('0' + static_cast<uint32_t>(bank) % kBanks), '/',
                        static_cast<char>('0' + within / 100),
                        static_cast<char>('0' + within / 10 % 10),
                        static_cast<char>('0' + within % 10)};
  WriteText(std::string_view(text, sizeof text), newline);
}

void CLstGenerator::WriteHexAddress(int32_t bank, int32_t address, bool newline) {
  const uint32_t rom = RomAddress(static_cast<uint32_t>(bank), static_cast<uint32_t>(address));
  char buffer[16];
  char* out = PutHex(buffer, rom, 3);
  WriteText(std::string_view(buffer, static_cast<size_t>(out - buffer)), newline);
}

// Makes 12 characters for a three-digit address, such as "207/301FFFFF": the ROM address, a slash
// and the word in 8 digits.
void CLstGenerator::WriteCode(const CMicroInstruction& record, bool newline) {
  WriteHexAddress(record.bank, record.address, false);
  char buffer[24];
  buffer[0] = '/';
  char* out = PutHex(buffer + 1, record.word, 8);
  WriteText(std::string_view(buffer, static_cast<size_t>(out - buffer)), newline);
}

void CLstGenerator::WriteSourceText(const CProgramList::CLineFacts& line, bool newline,
                                    const CLead& lead) {
  // A short line without tabs goes out in one piece with its columns and line end. The
  // lead, the include level and the line number are copied a fixed width at a time, past
  // their ends into room the buffer has to spare, and the place moved on by their sizes.
  constexpr size_t kShortLine = 160;
  char buffer[sizeof lead.text + 24 + 1 + sizeof numberText_ + 1 + kShortLine + 2];
  char* out = buffer;
  std::memcpy(out, lead.text, sizeof lead.text);
  out += lead.size;
  if (line.includeLevel == 0) {
    std::memcpy(out, "    ", 4);
    out += 3;
  } else {
    out = PutDecimal(out, static_cast<uint32_t>(line.includeLevel), 3);
  }
  *out++ = ' ';
  out = PutLineNumber(out, static_cast<uint32_t>(line.lineNumber));
  *out++ = ' ';
  BeginLine();
  if (!line.hasTabs && line.text.size() <= kShortLine) {
    if (!line.text.empty()) std::memcpy(out, line.text.data(), line.text.size());
    out += line.text.size();
    if (newline) {
      std::memcpy(out, "\r\n", 2);
      out += 2;
    }
    file_.AppendText(std::string_view(buffer, static_cast<size_t>(out - buffer)));
    if (newline) CountLine();
    return;
  }
  file_.AppendText(std::string_view(buffer, static_cast<size_t>(out - buffer)));
  WriteExpanded(line.text, line.hasTabs);
  if (newline) EndLine();
}

namespace {

// What stands in front of a plain line's text: the lead, the include level, the line
// number and the blanks between them, with the number counted up in place from line to
// line.
class CLinePrefix {
 public:
  // Room for the longest: a lead of 32, a level of up to 10 digits and a number of 10.
  static constexpr size_t kRoom = 64;

  void Start(std::string_view lead, int32_t includeLevel, uint32_t number) {
    char* out = std::copy(lead.begin(), lead.end(), text_);
    if (includeLevel == 0) {
      out = std::fill_n(out, 3, ' ');
    } else {
      out = PutDecimal(out, static_cast<uint32_t>(includeLevel), 3);
    }
    *out++ = ' ';
    numberAt_ = static_cast<size_t>(out - text_);
    out = PutDecimal(out, number, 5);
    *out++ = ' ';
    size_ = static_cast<size_t>(out - text_);
    std::fill(out, std::end(text_), ' ');
    number_ = number;
  }
  // The prefix of the next line, whose number is one more.
  void Next() {
    char& last = text_[size_ - 2];
    if (++number_ != 0 && last != '9') {
      ++last;
    } else {
      Carry();
    }
  }
  // Copies the prefix, and the blanks after it to a fixed width: the first Size() bytes
  // count.
  char* CopyTo(char* out) const {
    // Most prefixes fit the shorter width.
    constexpr size_t kShort = 32;
    std::memcpy(out, text_, kShort);
    if (size_ > kShort) std::memcpy(out + kShort, text_ + kShort, kRoom - kShort);
    return out + size_;
  }

 private:
  // Next where the last digit is a 9 or the count wraps.
  void Carry() {
    char* digit = text_ + size_ - 2;
    while (*digit == '9') *digit-- = '0';
    if (digit >= text_ + numberAt_ && number_ != 0) {
      // A blank in the field takes the carry as a new digit.
      *digit = *digit == ' ' ? '1' : static_cast<char>(*digit + 1);
    } else {
      // A digit more than the field holds, or the count wrapped: written anew.
      char* out = PutDecimal(text_ + numberAt_, number_, 5);
      *out++ = ' ';
      size_ = static_cast<size_t>(out - text_);
    }
  }

  char text_[kRoom] = {};
  size_t size_ = 0;
  size_t numberAt_ = 0;
  uint32_t number_ = 0;
};

// What CopyText may write past the end of what it copies.
constexpr size_t kCopyOverrun = 32;

// Copies size bytes of a line of the source text, which ends at textEnd, in pieces that
// may run past the line's end (not past textEnd) into room the caller has to spare.
inline char* CopyText(char* out, const char* text, size_t size, const char* textEnd) {
  constexpr size_t kPiece = kCopyOverrun;
  if (static_cast<size_t>(textEnd - text) >= (size + kPiece - 1) / kPiece * kPiece) {
    for (size_t at = 0; at < size; at += kPiece) std::memcpy(out + at, text + at, kPiece);
  } else if (size != 0) {
    std::memcpy(out, text, size);
  }
  return out + size;
}

}  // namespace

// Lines made in place in the file's buffer: out moves on through room for at least one
// more line, and what was made goes to the file at each commit.
class CLstGenerator::CLineRoom {
 public:
  CLineRoom(CAtomicFileWriter& file, size_t lineRoom) : file_(file), lineRoom_(lineRoom) {
    Take();
  }
  bool Fits() const { return static_cast<size_t>(end_ - out) >= lineRoom_; }
  // What was made goes to the file; then anything may be appended before Take.
  void Commit() {
    file_.Commit(static_cast<size_t>(out - begin_));
    begin_ = out;
  }
  void Take() {
    const std::span<char> room = file_.Room(lineRoom_);
    begin_ = out = room.data();
    end_ = room.data() + room.size();
  }

  char* out = nullptr;

 private:
  CAtomicFileWriter& file_;
  size_t lineRoom_;
  char* begin_ = nullptr;
  char* end_ = nullptr;
};

inline void CLstGenerator::BeginLineIn(CLineRoom& room) {
  if (remaining_ == 0 || !room.Fits()) NewRoom(room);
  CountLine();
}

void CLstGenerator::NewRoom(CLineRoom& room) {
  room.Commit();
  BeginLine();
  room.Take();
}

void CLstGenerator::WritePlainLines(const CProgramList::CPlainLines& lines) {
  // Lines longer than this go the general way.
  constexpr size_t kShortLine = 256;
  // A line made in place at most: prefix, text with its tabs expanded and a copy's overrun,
  // line end.
  constexpr size_t kLineRoom = CLinePrefix::kRoom + 8 * kShortLine + kCopyOverrun + 2;
  CLinePrefix prefix;
  prefix.Start(std::string_view(textLead_.text, textLead_.size), lines.IncludeLevel(),
               static_cast<uint32_t>(lines.FirstNumber()));
  const char* const textEnd = lines.TextEnd();
  CLineRoom room(file_, kLineRoom);
  for (size_t i = 0; i < lines.size(); ++i, prefix.Next()) {
    const std::string_view text = lines.Text(i);
    const bool tabs = lines.HasTabs(i);
    if (text.size() > kShortLine) {
      room.Commit();
      CProgramList::CLineFacts line;
      line.fileIndex = lines.FileIndex();
      line.includeLevel = lines.IncludeLevel();
      line.lineNumber = lines.FirstNumber() + static_cast<int32_t>(i);
      line.text = text;
      line.hasTabs = tabs;
      WriteSourceText(line, true, textLead_);
      room.Take();
      continue;
    }
    BeginLineIn(room);
    char* out = prefix.CopyTo(room.out);
    if (!tabs) {
      out = CopyText(out, text.data(), text.size(), textEnd);
    } else {
      // The text between two tabs as it stands; each tab becomes the blanks up to the
      // next stop, every 8 columns of the text.
      char* const start = out;
      const char* at = text.data();
      const char* const stop = at + text.size();
      while (at < stop) {
        if (*at == '\t') {
          const size_t column = static_cast<size_t>(out - start);
          std::memcpy(out, "        ", 8);
          out += 8 - column % 8;
          ++at;
          continue;
        }
        const void* tab = std::memchr(at, '\t', static_cast<size_t>(stop - at));
        const char* piece = tab == nullptr ? stop : static_cast<const char*>(tab);
        out = CopyText(out, at, static_cast<size_t>(piece - at), textEnd);
        at = piece;
      }
    }
    std::memcpy(out, "\r\n", 2);
    room.out = out + 2;
  }
  room.Commit();
}

char* CLstGenerator::PutLineNumber(char* out, uint32_t number) {
  // Lines come in order: the text of the next number is the last one counted up by one,
  // which spares a division a digit.
  if (number != lastNumber_ + 1 || numberSize_ == 0) {
    numberSize_ = static_cast<size_t>(PutDecimal(numberText_, number, 5) - numberText_);
  } else {
    size_t at = numberSize_;
    while (at > 0 && numberText_[at - 1] == '9') numberText_[--at] = '0';
    if (at > 0 && numberText_[at - 1] != ' ') {
      ++numberText_[at - 1];
    } else {
      // A digit more: into the blank in front, or the text grows by one.
      numberSize_ = static_cast<size_t>(PutDecimal(numberText_, number, 5) - numberText_);
    }
  }
  lastNumber_ = number;
  // The whole array, of which the first numberSize_ bytes count: the caller has the room.
  std::memcpy(out, numberText_, sizeof numberText_);
  return out + numberSize_;
}

void CLstGenerator::WriteExpanded(std::string_view text, bool hasTabs) {
  // In pieces, so that a long line never stands whole in memory a second time.
  constexpr size_t kPiece = 16 * 1024;
  if (text.empty()) return;
  if (!hasTabs) {
    for (size_t at = 0; at < text.size(); at += kPiece) file_.AppendText(text.substr(at, kPiece));
    return;
  }
  // The text between two tabs goes out as it stands; each run of tabs becomes the blanks
  // up to its last stop, every 8 columns of the expanded line.
  static constexpr std::array<char, 1024> kBlanks = [] {
    std::array<char, 1024> blanks{};
    blanks.fill(' ');
    return blanks;
  }();
  size_t column = 0;
  size_t at = 0;
  while (at < text.size()) {
    const void* tab = std::memchr(text.data() + at, '\t', text.size() - at);
    const size_t stop =
        tab == nullptr ? text.size()
                       : static_cast<size_t>(static_cast<const char*>(tab) - text.data());
    for (size_t from = at; from < stop; from += kPiece) {
      file_.AppendText(text.substr(from, std::min(kPiece, stop - from)));
    }
    column += stop - at;
    if (stop == text.size()) break;
    size_t end = stop + 1;
    while (end < text.size() && text[end] == '\t') ++end;
    const size_t blanks = 8 - column % 8 + 8 * (end - stop - 1);
    for (size_t left = blanks; left > 0;) {
      const size_t piece = std::min(left, kBlanks.size());
      file_.AppendText(std::string_view(kBlanks.data(), piece));
      left -= piece;
    }
    column += blanks;
    at = end;
  }
}

void CLstGenerator::WriteSymbolName(const std::string& name, bool pad, bool newline) {
  // An empty name stands for a half that was not defined and is shown as a message text in the
  // same 20 columns.
  if (name.empty()) {
    WriteField(MessageText(kMsgListUndefined), 20, pad, newline);
  } else {
    WriteField(name, 20, pad, newline);
  }
}

// Appended past BeginLine on purpose of the layout: the byte is no line, and a full page must not
// bring a new header just for it.
void CLstGenerator::WriteEndOfFile() { file_.AppendByte(0x1A); }

// ---------------------------------------------------------------------------------------
// Line writers

void CLstGenerator::WriteSourceLine(const CProgramList::CLineFacts& line, bool newline) {
  WriteSourceText(line, newline, textLead_);
}

void CLstGenerator::WriteCodeLine(const CMicroInstruction& record, bool newline) {
  BeginLine();
  file_.AppendText(codeMark_);
  file_.AppendText(" ");
  WriteCode(record, newline);
}

void CLstGenerator::WriteCodeSourceLine(const CMicroInstruction& record,
                                        const CProgramList::CLineFacts& line,
                                        bool newline) {
  WriteCodeLine(record, false);
  WriteText(" ", false);
  WriteSourceText(line, newline, CLead{});
}

// "$ ERROR 47               ^Label not found": the tag fills 22 characters, so the caret
// stands under the source character of the error's column.
void CLstGenerator::WriteErrorLine(const CErrorInfo& error, bool newline) {
  const std::string kind =
      MessageText(IsWarning(error.number) ? kMsgListWarning : kMsgListError);
  char tag[64];
  std::snprintf(tag, sizeof tag, "%s %d", kind.c_str(), static_cast<int>(error.number));
  char padded[64];
  std::snprintf(padded, sizeof padded, "%-22s", tag);
  BeginLine();
  file_.AppendText(textMark_);
  file_.AppendText(" ");
  file_.AppendText(padded);
  file_.AppendText(" ");
  // The mark, a blank, the 22 columns and another blank make 25 characters, so column 0 puts the
  // caret in column 26, where source text starts. A negative column gives neither blanks nor
  // caret.
  if (error.column >= 0) {
    // The caret's column may lie far out on a long line: the blanks go in pieces.
    static constexpr char kBlanks[] =
        "                                                                ";
    constexpr size_t kPiece = sizeof kBlanks - 1;
    for (auto left = static_cast<size_t>(error.column); left > 0;) {
      const size_t piece = std::min(left, kPiece);
      file_.AppendText(std::string_view(kBlanks, piece));
      left -= piece;
    }
    file_.AppendText("^");
  }
  // A fatal error shows only its own text; for the others that text follows the message of the
  // number.
  if (!error.fatal) file_.AppendText(MessageText(static_cast<uint32_t>(error.number)));
  file_.AppendText(error.text);
  if (newline) EndLine();
}

void CLstGenerator::WriteCountLine(int32_t count, const std::string& text, bool newline) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, " ====> %ld ", static_cast<long>(count));
  WriteText(textMark_ + buffer + text, newline);
}

// The even name is filled to 20 columns so that the odd names line up; the odd name ends the line
// and needs no filling.
void CLstGenerator::WriteEntryLine(const CEntryPoint& record, bool newline) {
  WriteCodeLine(record, false);
  WriteText(" ", false);
  WriteSymbolName(record.evenName, true, false);
  WriteText(" ", false);
  WriteSymbolName(record.oddName, false, newline);
}

// The kinds come from WriteRomMap: 0 for a free word, 1 for a microinstruction, 2 for an entry.
char CLstGenerator::MapCellChar(int kind) {
  switch (kind) {
    case 0: return '.';
    case 1: return 'X';
    case 2: return 'E';
    default: return '?';
  }
}

// ---------------------------------------------------------------------------------------
// Pages

void CLstGenerator::StartListing() {
  textMark_ = "$";
  codeMark_ = "+";
  const CLocalTime now = clock_();
  const std::optional<std::string> time = FormatListingTime(now);
  const std::optional<std::string> date = FormatListingDate(now);
  if (!time || !date) Raise(kErrOutOfMemory, true);
  const std::string indent(13, ' ');
  pageHeader_ = textMark_ + indent + BannerText() + "\r\n" + textMark_ + indent + *date +
                "  " + *time;
  headerLines_ =
      2 + static_cast<int32_t>(std::count(pageHeader_.begin(), pageHeader_.end(), '\n'));
  // A text line's lead: the mark and the blanks where a code line has its word.
  textLead_ = CLead{};
  textLead_.size = std::min<size_t>(textMark_.size(), 16);
  std::copy_n(textMark_.data(), textLead_.size, textLead_.text);
  std::fill_n(textLead_.text + textLead_.size, 14, ' ');
  textLead_.size += 14;
  NewPage(false);
}

// Writes to file_ directly. Through WriteText, a full page would make BeginLine call NewPage again
// without end, as remaining_ is set only in the last step.
void CLstGenerator::NewPage(bool formFeed) {
  if (formFeed) file_.AppendByte(0x0C);
  file_.AppendText(pageHeader_);
  file_.AppendText("\r\n");
  file_.AppendText(textMark_);
  file_.AppendText("\r\n");
  // A page length of 58 with 3 header lines leaves 55. A length that leaves no room for a body
  // line turns automatic breaks off; breaks asked for by the source still happen.
  remaining_ = pageLength_ > headerLines_ ? pageLength_ - headerLines_ : -1;
}

// ---------------------------------------------------------------------------------------
// Sections

const CEntryPoint* CLstGenerator::EntryAt(size_t slot) const {
  // A slot beyond the index is treated like one without a record, so callers may pass slots
  // without checking them.
  const auto& index = assembly_.entryIndex;
  return slot < index.size() ? index[slot] : nullptr;
}

bool CLstGenerator::EntryDefined(size_t slot) const {
  // A record with both names empty counts as undefined, although EntryAt returns it.
  const CEntryPoint* e = EntryAt(slot);
  return e != nullptr && (!e->evenName.empty() || !e->oddName.empty());
}

void CLstGenerator::WriteTitle(const std::string& title) {
  WriteText(textMark_ + " " + title, true);
  WriteText(textMark_ + " " + std::string(title.size(), '='), true);
}

void CLstGenerator::WriteSourceSection() {
  // Lines with nothing but their text go a stretch at a time; the others one by one.
  const auto writeLine = [this](CListPosition, const CProgramList::CLineFacts& line) {
    if (line.words.empty()) {
      WriteSourceLine(line, true);
    } else {
      // The source text stands once, beside the last word of its line.
      for (size_t i = 0; i + 1 < line.words.size(); ++i) WriteCodeLine(line.words[i], true);
      WriteCodeSourceLine(line.words.back(), line, true);
    }
    for (const CErrorInfo& error : line.errors) WriteErrorLine(error, true);
    if (line.pageBreak) NewPage(true);
  };
  assembly_.source.programList.ForEachStretch(
      [this](const CProgramList::CPlainLines& lines) { WritePlainLines(lines); }, writeLine);
  WriteText(textMark_, true);
}

void CLstGenerator::WriteEntryTable() {
  WriteTitle(MessageText(kMsgEntryTable));
  bool anyGroup = false;
  // Slots are taken in groups of 8. A group without a defined entry is passed over; one defined
  // slot is enough to show all 8.
  for (size_t group = 0; group < CAssembly::kRomSlots; group += 8) {
    bool defined = false;
    for (size_t slot = group; slot < group + 8; ++slot) defined = defined || EntryDefined(slot);
    if (!defined) continue;
    anyGroup = true;
    bool incomplete = false;
    for (size_t slot = group; slot < group + 8; ++slot) {
      if (const CEntryPoint* e = EntryAt(slot)) {
        WriteEntryLine(*e, true);
        incomplete = incomplete || e->evenName.empty() || e->oddName.empty();
      } else {
        // A slot without a record still gets its line: the address worked out from the slot,
        // FFFFFFFF as the word, and the undefined text for both names.
        CEntryPoint blank;
        blank.bank = static_cast<int32_t>(BankOfRom(static_cast<uint32_t>(slot)));
        blank.address = static_cast<int32_t>(AddressInBank(static_cast<uint32_t>(slot)));
        blank.word = 0xFFFFFFFFu;
        WriteEntryLine(blank, true);
        incomplete = true;
      }
    }
    // One warning for the whole group, however many halves are open. It is counted here because
    // WriteTotals finds only the diagnostics of the program list by itself.
    if (incomplete) {
      CErrorInfo warning;
      warning.number = kWarnUndefinedEntries;
      WriteErrorLine(warning, true);
      ++warnings_;
    }
  }
  if (!anyGroup) {
    CErrorInfo warning;
    warning.number = kWarnNoEntries;
    WriteErrorLine(warning, true);
    ++warnings_;
  }
  WriteText(textMark_, true);
}

void CLstGenerator::WriteRomMap() {
  WriteTitle(MessageText(kMsgRomMap));
  WriteText(textMark_ + "    0123456789ABCDEF", true);
  WriteText(textMark_ + "    ----------------", true);
  // Rows run from the allocator's lowest address up to this limit. The last row is written in
  // full, and the lookups below accept addresses past the end.
  const uint32_t limit = assembly_.allocator.Limit();
  const auto& rom = assembly_.romIndex;
  int32_t micros = 0;
  int32_t entries = 0;
  for (uint32_t r = assembly_.allocator.LowestAddress(); r < limit; r += 16) {
    std::string cells;
    for (uint32_t a = r; a < r + 16; ++a) {
      int kind = 0;
      // An entry is tested first and hides a microinstruction at the same address, so each word is
      // counted once and the total is the plain sum of both counts.
      if (EntryDefined(a)) {
        kind = 2;
        ++entries;
      } else if (a < rom.size() && rom[a] != nullptr) {
        kind = 1;
        ++micros;
      }
      cells += MapCellChar(kind);
    }
    // The row label is the address without its last digit, starting over after 128 rows: 0A0 gives
    // "0A", and 810 gives 81 hex, or 129, which becomes "01".
    WriteText(textMark_ + " " + Format("%02lX", (r / 16) % 128) + " " + cells, true);
  }
  WriteText(textMark_, true);
  WriteCountLine(micros, MessageText(kMsgMicroLines), true);
  WriteCountLine(entries, MessageText(kMsgEntryLines), true);
  WriteCountLine(micros + entries, MessageText(kMsgTotal), true);
  WriteText(textMark_, true);
}

void CLstGenerator::WriteEntryTableMaps() {
  const uint32_t limit = assembly_.allocator.Limit();
  // Counts the banks whose entry region begins below the limit. The number also decides whether
  // the titles name the bank.
  uint32_t banks = 0;
  while (banks < kBanks && RomAddress(banks, kEntryRegion) < limit) ++banks;
  for (uint32_t k = 0; k < banks; ++k) {
    const size_t start = RomAddress(k, kEntryRegion);
    bool any = false;
    for (size_t slot = start; slot < start + kEntryRegionWords; ++slot) {
      any = any || EntryDefined(slot);
    }
    // A bank without defined entries gets neither title nor map.
    if (!any) continue;
    std::string title = MessageText(banks == 1 ? kMsgEntryTableMap : kMsgEntryTableMapBank);
    if (banks != 1) title += " " + std::to_string(k);
    WriteTitle(title);
    int32_t count = 0;
    for (size_t row = start; row < start + 128; row += 8) {
      std::string text = textMark_ + " " + Format("%03lX", row);
      for (size_t slot = row; slot < row + 8; ++slot) {
        const CEntryPoint* e = EntryAt(slot);
        text += ' ';
        if (e == nullptr) {
          text += "..";
          continue;
        }
        // Each slot shows two characters, the even half first: "E." has only its even half. The
        // count is therefore of halves, while the ROM map counts slots.
        for (const std::string* half : {&e->evenName, &e->oddName}) {
          if (half->empty()) {
            text += '.';
          } else {
            text += 'E';
            ++count;
          }
        }
      }
      WriteText(text, true);
    }
    WriteText(textMark_, true);
    WriteCountLine(count, MessageText(kMsgEntriesGenerated), true);
    WriteText(textMark_, true);
  }
}

void CLstGenerator::WriteLabels(const LargeWords& order) {
  if (order.empty()) return;
  const CSymbolTable& symbols = assembly_.symbols;
  WriteTitle(MessageText(kMsgLabels));
  const std::string label = MessageText(kMsgLabel);
  const std::string hex = MessageText(kMsgHex);
  const std::string dec = MessageText(kMsgDec);
  WriteText(textMark_ + " ", false);
  WriteField(label, 20, true, false);
  WriteText(" ", false);
  WriteField(hex, 3, true, false);
  WriteText(" " + dec, true);
  WriteText(textMark_ + " ", false);
  WriteField(std::string(label.size(), '-'), 20, true, false);
  WriteText(" ", false);
  WriteField(std::string(hex.size(), '-'), 3, true, false);
  WriteText(" " + std::string(dec.size(), '-'), true);
  // The key begins with the bank digit, so this orders by bank, then by name.
  CLineRoom room(file_, 64);
  for (size_t k = 0; k < order.size(); ++k) {
    // Name order strews the records over the table.
    symbols.PrefetchAhead(order, k);
    const CLabelInfo info = symbols.LabelAt(static_cast<uint32_t>(order[k]));
    // "$ NAME                 0A5 0/165", the name cut or filled to 20 characters.
    BeginLineIn(room);
    char* out = room.out;
    out = std::copy(textMark_.begin(), textMark_.begin() + std::min<size_t>(textMark_.size(), 8), out);
    *out++ = ' ';
    const std::string_view name = info.name.empty() ? info.name : info.name.substr(1, 20);
    out = std::copy(name.begin(), name.end(), out);
    out = std::fill_n(out, 20 - name.size(), ' ');
    *out++ = ' ';
    const uint32_t bank = static_cast<uint32_t>(info.bank) % kBanks;
    const uint32_t within = static_cast<uint32_t>(info.address) % kBankWords;
    const size_t address = RomAddress(bank, within);
    if (address < 0x1000) {
      // Three digits exactly: no loop, no digits turned round.
      for (unsigned shift = 8;; shift -= 4) {
        *out++ = "0123456789ABCDEF"[(address >> shift) & 0xF];
        if (shift == 0) break;
      }
    } else {
      out = PutHex(out, address, 3);
    }
    *out++ = ' ';
    *out++ = static_cast<char>('0' + bank);
    *out++ = '/';
    *out++ = static_cast<char>('0' + within / 100);
    *out++ = static_cast<char>('0' + within / 10 % 10);
    *out++ = static_cast<char>('0' + within % 10);
    *out++ = '\r';
    *out++ = '\n';
    room.out = out;
  }
  room.Commit();
  WriteText(textMark_, true);
}

void CLstGenerator::WriteMacros(const CMacroInfoList& macros) {
  if (macros.empty()) return;
  WriteTitle(MessageText(kMsgMacros));
  WriteText(textMark_ + " ", false);
  WriteField(MessageText(kMsgMacro), 20, true, false);
  WriteText(" " + MessageText(kMsgBody), true);
  WriteText(textMark_ + " ", false);
  WriteField("-----", 20, true, false);
  WriteText(" ----", true);
  for (const uint64_t i : NameOrder(macros)) {
    const CMacroInfo& info = macros[i];
    WriteText(textMark_ + " ", false);
    WriteField(info.name, 20, true, false);
    WriteText(" ", false);
    WriteText(info.body, true);
  }
  WriteText(textMark_, true);
}

void CLstGenerator::WriteTotals() {
  WriteTitle(MessageText(kMsgErrors));
  int32_t errors = 0;
  for (const CErrorInfo& error : assembly_.source.programList.AllErrors()) {
    if (!IsWarning(error.number)) {
      ++errors;
    } else {
      ++warnings_;
    }
  }
  const std::string errorText = errors > 0
                                    ? std::to_string(errors) + " " + MessageText(kMsgErrorCount)
                                    : MessageText(kMsgNoErrors);
  const std::string warningText =
      warnings_ > 0 ? std::to_string(warnings_) + " " + MessageText(kMsgWarningCount)
                    : MessageText(kMsgNoWarnings);
  WriteText(textMark_ + " " + errorText, true);
  WriteText(textMark_ + " " + std::string(std::max(errorText.size(), warningText.size()), '-'),
            true);
  WriteText(textMark_ + " " + warningText, true);
}

CLstGenerator::CLabelTable CLstGenerator::SortLabels(const CSymbolTable& symbols) {
  // By record number: the records and their keys lie in insertion order, so the sort reads
  // them front to back.
  return CLabelTable{NameOrder(
      symbols.RecordCount(), symbols.DefinedLabelCount(),
      [&symbols](uint32_t i) { return symbols.KeyAt(i); },
      [&symbols](uint32_t i) { return symbols.IsDefinedLabel(i); })};
}

void CLstGenerator::Generate() {
  // The macros are taken before anything is written, and so are the labels unless they
  // come from elsewhere.
  const CMacroInfoList& macros = assembly_.symbols.GetMacroInfoList();
  std::future<CLabelTable> labelTable = std::move(labelTable_);
  if (!noTables_ && !labelTable.valid()) {
    // A large table is sorted on a thread of its own while the source section is written;
    // where no thread can be had, in turn, when it is written.
    const CSymbolTable& symbols = assembly_.symbols;
    if (KAVRELL_THREADS && symbols.DefinedLabelCount() >= kLabelsSortedAside) {
      try {
        labelTable = std::async(std::launch::async, [&symbols] { return SortLabels(symbols); });
      } catch (const std::system_error&) {
        // No thread to be had: the table stays unsorted until it is written.
      }
    }
  }
  warnings_ = 0;
  StartListing();
  WriteSourceSection();
  WriteEntryTable();
  if (!noTables_) {
    WriteRomMap();
    WriteEntryTableMaps();
    const CLabelTable table =
        labelTable.valid() ? labelTable.get() : SortLabels(assembly_.symbols);
    WriteLabels(table.order);
    WriteMacros(macros);
  }
  WriteTotals();
  WriteEndOfFile();
}
