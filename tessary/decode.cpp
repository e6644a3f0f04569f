// Strict decoders. Each one runs an ASCII fast path over whole 8- or 16-byte blocks and falls
// back to one character at a time only where a block holds a non-ASCII byte, returning to the
// fast path right after it. Blocks are read with memcpy into integers taken as little-endian, so
// the bit tricks below do not depend on the host's byte order or on alignment.
#include "tessary/decode.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tessary/errors.h"
#include "tessary/internal/vector_avx2.h"
#include "tessary/internal/vector_avx512.h"
#include "tessary/internal/vector_forms.h"
#include "tessary/utf8.h"

namespace tessary {

namespace {

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080;

[[noreturn]] void refuse() {
  throw value_error("Incompatible encoding. Select UTF-8, Windows-1252 or UTF-16 explicitly.");
}

std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

void store_le32(char* p, std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, sizeof v);
}

bool is_continuation(unsigned char c) { return is_continuation_byte(static_cast<char>(c)); }

// The first byte at or after `p` that is not ASCII, or `end`: 16 bytes at a time, then the tail.
inline const unsigned char* skip_ascii(const unsigned char* p, const unsigned char* end) {
  while (end - p >= 16) {
    std::uint64_t a = load_le64(p), b = load_le64(p + 8);
    if (((a | b) & HIGH_BITS) == 0) {
      p += 16;
      continue;
    }
    std::uint64_t m = a & HIGH_BITS;
    return p + (m != 0 ? std::countr_zero(m) / 8 : 8 + std::countr_zero(b & HIGH_BITS) / 8);
  }
  while (p < end && *p < 0x80) ++p;
  return p;
}

// The end of the well-formed sequence that starts with the non-ASCII byte at `p`, or null when
// none starts there.
inline const unsigned char* sequence_end(const unsigned char* p, const unsigned char* end) {
  unsigned char lead = *p;
  std::ptrdiff_t left = end - p;
  if (lead < 0xC2) return nullptr;  // a stray continuation byte, or an overlong lead C0/C1
  if (lead < 0xE0) return left >= 2 && is_continuation(p[1]) ? p + 2 : nullptr;
  if (lead < 0xF0) {
    if (left < 3) return nullptr;
    unsigned char lo = lead == 0xE0 ? 0xA0 : 0x80;
    unsigned char hi = lead == 0xED ? 0x9F : 0xBF;
    return p[1] >= lo && p[1] <= hi && is_continuation(p[2]) ? p + 3 : nullptr;
  }
  if (lead < 0xF5) {
    if (left < 4) return nullptr;
    unsigned char lo = lead == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = lead == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= lo && p[1] <= hi && is_continuation(p[2]) && is_continuation(p[3]) ? p + 4
                                                                                      : nullptr;
  }
  return nullptr;
}

// Checks the UTF-8 of [p, end) against the well-formed sequences of RFC 3629:
//   C2..DF 80..BF | E0 A0..BF 80..BF | E1..EC,EE..EF 80..BF 80..BF | ED 80..9F 80..BF
//   | F0 90..BF 80..BF 80..BF | F1..F3 80..BF 80..BF 80..BF | F4 80..8F 80..BF 80..BF
// Narrowing the second byte's range for E0, ED, F0 and F4 is what excludes overlong forms,
// surrogates and values above U+10FFFF; C0, C1 and F5..FF never start a sequence.
bool valid_utf8_portable(const unsigned char* p, const unsigned char* end) {
  while (true) {
    p = skip_ascii(p, end);
    if (p == end) return true;
    // Non-ASCII characters tend to come in runs ("ção"), so decode them in a loop.
    do {
      p = sequence_end(p, end);
      if (p == nullptr) return false;
    } while (p < end && *p >= 0x80);
  }
}

#if TESSARY_AVX2
// The same check a whole vector at a time (32 bytes with AVX2, 64 with AVX-512) and no jump but
// the loop's, after Keiser and Lemire, "Validating UTF-8 in less than one instruction per byte"
// (2021), whose three nibble lookups the tables below follow. Each byte is taken with the one
// before it: the high nibble of the earlier byte, its low nibble and the high nibble of the later
// byte each look up the set of faults the pair could show, and the pair is at fault when all three
// sets share one. Two continuations in a row are no fault exactly where a sequence needs them: two
// places after an E0..FF lead or three after an F0..FF one, which the bytes two and three places
// back tell. Block after block, the bytes before a block's first come from the block before it
// (zeros before the first); the text's last block is padded with zeros, against which a sequence
// cut short shows as a fault. With AVX-512 this took decoding the standard file from 2.51 to 0.33
// ms of CPU time and the wide one from 3.25 to 0.33 (benchmark medians).
//
// The faults, one bit each. A pair shows a fault when its bit is set in all three lookups, so
// two faults may share a bit when every mix of their entries is a fault too: OVERLONG_4 and
// TOO_LARGE_80 both need a first byte F. and a second 8., and differ only in the first byte's
// low nibble (0 against 5..F), so a pair taking the bit from either is one of the two faults.
constexpr std::uint8_t TOO_SHORT = 1 << 0;     // a lead byte not followed by a continuation
constexpr std::uint8_t TOO_LONG = 1 << 1;      // a continuation after an ASCII byte
constexpr std::uint8_t OVERLONG_3 = 1 << 2;    // E0 80..9F
constexpr std::uint8_t TOO_LARGE = 1 << 3;     // F4 90..BF, and F5..FF with 90..BF
constexpr std::uint8_t SURROGATE = 1 << 4;     // ED A0..BF
constexpr std::uint8_t OVERLONG_2 = 1 << 5;    // C0, C1 with a continuation
constexpr std::uint8_t TOO_LARGE_80 = 1 << 6;  // F5..FF 80..8F
constexpr std::uint8_t OVERLONG_4 = 1 << 6;    // F0 80..8F
constexpr std::uint8_t TWO_CONTS = 1 << 7;     // a continuation after a continuation
// The faults that the first byte's low nibble does not narrow.
constexpr std::uint8_t CARRY = TOO_SHORT | TOO_LONG | TWO_CONTS;

using NibbleTable = std::array<std::uint8_t, 16>;

// clang-format off
// By the first byte's high nibble: the faults a byte of that group can start.
constexpr NibbleTable FIRST_HIGH = {
    TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG,  // 0..7 ASCII
    TWO_CONTS, TWO_CONTS, TWO_CONTS, TWO_CONTS,                         // 8..B continuations
    TOO_SHORT | OVERLONG_2,                                             // C  two-byte leads
    TOO_SHORT,                                                          // D  two-byte leads
    TOO_SHORT | OVERLONG_3 | SURROGATE,                                 // E  three-byte leads
    TOO_SHORT | TOO_LARGE | TOO_LARGE_80 | OVERLONG_4};                 // F  four-byte leads
// By the first byte's low nibble: of those, the faults a byte with that low nibble can start.
constexpr std::uint8_t LARGE = CARRY | TOO_LARGE | TOO_LARGE_80;
constexpr NibbleTable FIRST_LOW = {
    CARRY | OVERLONG_3 | OVERLONG_2 | OVERLONG_4,  // 0  C0, E0, F0
    CARRY | OVERLONG_2,                            // 1  C1
    CARRY, CARRY,                                  // 2, 3
    CARRY | TOO_LARGE,                             // 4  F4
    LARGE, LARGE, LARGE, LARGE, LARGE, LARGE, LARGE, LARGE,  // 5..C  F5..FC
    LARGE | SURROGATE,                             // D  ED, FD
    LARGE, LARGE};                                 // E, F  FE, FF
// By the second byte's high nibble: the faults a byte of that group can end.
constexpr NibbleTable SECOND_HIGH = {
    TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT,  // 0..7
    TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE_80 | OVERLONG_4,  // 8  80..8F
    TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE,                  // 9  90..9F
    TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE,                   // A  A0..AF
    TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE,                   // B  B0..BF
    TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT};                                 // C..F leads
// clang-format on

#endif

}  // namespace

// The vector forms of the check, one text over the layer (utf8_check_vector.h).
#define TESSARY_VECTOR_TEXT "tessary/internal/utf8_check_vector.h"
#include "tessary/internal/in_each_vector_form.h"

namespace {

// The check's forms, best last.
using Utf8Check = bool (*)(const unsigned char*, const unsigned char*);
constexpr FormTable<Utf8Check> UTF8_CHECKS {
  valid_utf8_portable,
#if TESSARY_AVX2
      avx2::valid_utf8,
#else
      nullptr,
#endif
#if TESSARY_AVX512
      avx512::valid_utf8
#else
      nullptr
#endif
};

Bytes decode_utf8(Bytes raw) {
  auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  if (raw.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    raw.drop_front(3);
    p += 3;
  }
  if (!UTF8_CHECKS.chosen()(p, p + raw.size())) refuse();
  return raw;
}

// The UTF-8 form of each byte 0x80..0xFF, padded to three bytes, with its length; length 0 marks
// the five bytes Windows-1252 leaves unassigned.
struct Utf8Char {
  std::array<char, 3> bytes;
  std::uint8_t size;
};

constexpr Utf8Char to_utf8(char32_t c) {
  Utf8Char u{};
  u.size = static_cast<std::uint8_t>(put_utf8(c, u.bytes.data()) - u.bytes.data());
  return u;
}

constexpr std::array<char32_t, 32> CP1252_80_9F = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88..8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98..9F
};

constexpr std::array<Utf8Char, 128> CP1252_HIGH = [] {
  std::array<Utf8Char, 128> table{};
  for (unsigned i = 0; i < 128; ++i) {
    char32_t c = i < 32 ? CP1252_80_9F[i] : char32_t(0x80 + i);  // A0..FF are Latin-1
    table[i] = c == 0 ? Utf8Char{{0, 0, 0}, 0} : to_utf8(c);
  }
  return table;
}();

Bytes decode_cp1252(const Bytes& raw) {
  const std::size_t n = raw.size();
  Bytes text(3 * n);
  auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  const unsigned char* end = p + n;
  char* out = text.data();
  // Each input byte owns three output bytes, so writing a whole padded table entry or a whole
  // 8-byte block never passes the end of `text`.
  while (p < end) {
    if (end - p >= 8) {
      std::uint64_t m = load_le64(p) & HIGH_BITS;
      std::memcpy(out, p, 8);  // the ASCII prefix is right; the rest is overwritten below
      std::size_t ascii = m == 0 ? 8 : std::countr_zero(m) / 8;
      p += ascii;
      out += ascii;
      if (m == 0) continue;
    }
    unsigned char c = *p++;
    if (c < 0x80) {
      *out++ = char(c);
    } else {
      const Utf8Char& u = CP1252_HIGH[c - 0x80];
      if (u.size == 0) refuse();
      std::memcpy(out, u.bytes.data(), 3);
      out += u.size;
    }
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

template <bool big_endian>
Bytes decode_utf16_units(const unsigned char* p, const unsigned char* end) {
  const std::size_t units = static_cast<std::size_t>(end - p) / 2;
  Bytes text(3 * units);
  char* out = text.data();
  // A unit is ASCII when its high byte is zero and its low byte is below 0x80. Each block of four
  // units is narrowed to its four low bytes whatever it holds (shifting a big-endian block right
  // by one byte lines them up as little-endian); only the leading ASCII units are kept.
  constexpr std::uint64_t NON_ASCII = big_endian ? 0x80FF80FF80FF80FF : 0xFF80FF80FF80FF80;
  while (p < end) {
    if (end - p >= 8) {
      std::uint64_t v = load_le64(p);
      std::uint64_t m = v & NON_ASCII;
      if constexpr (big_endian) v >>= 8;
      v &= 0x00FF00FF00FF00FF;
      v = (v | v >> 8) & 0x0000FFFF0000FFFF;
      v = (v | v >> 16) & 0x00000000FFFFFFFF;
      store_le32(out, static_cast<std::uint32_t>(v));
      std::size_t ascii = m == 0 ? 4 : std::countr_zero(m) / 16;
      p += 2 * ascii;
      out += ascii;
      if (m == 0) continue;
    }
    auto unit_at = [](const unsigned char* q) -> char32_t {
      return big_endian ? char32_t(q[0] << 8 | q[1]) : char32_t(q[1] << 8 | q[0]);
    };
    char32_t c = unit_at(p);
    p += 2;
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c > 0xDBFF || p == end) refuse();  // a lone low surrogate, or a high one at the end
      char32_t low = unit_at(p);
      if (low < 0xDC00 || low > 0xDFFF) refuse();
      p += 2;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
    out = put_utf8(c, out);
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

Bytes decode_utf16(const Bytes& raw) {
  if (raw.size() % 2 != 0) refuse();
  auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  const unsigned char* end = p + raw.size();
  if (raw.size() >= 2 && p[0] == 0xFE && p[1] == 0xFF) return decode_utf16_units<true>(p + 2, end);
  if (raw.size() >= 2 && p[0] == 0xFF && p[1] == 0xFE) p += 2;
  return decode_utf16_units<false>(p, end);
}

}  // namespace

Bytes decode(Bytes raw, std::string_view encoding) {
  if (encoding == "utf-8-sig") return decode_utf8(std::move(raw));
  if (encoding == "cp1252") return decode_cp1252(raw);
  if (encoding == "utf-16") return decode_utf16(raw);
  throw std::invalid_argument("decode: unknown encoding \"" + std::string(encoding) + "\"");
}

}  // namespace tessary
