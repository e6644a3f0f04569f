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

// Checks the UTF-8 of [p, end) against the well-formed sequences of RFC 3629:
//   C2..DF 80..BF | E0 A0..BF 80..BF | E1..EC,EE..EF 80..BF 80..BF | ED 80..9F 80..BF
//   | F0 90..BF 80..BF 80..BF | F1..F3 80..BF 80..BF 80..BF | F4 80..8F 80..BF 80..BF
// Narrowing the second byte's range for E0, ED, F0 and F4 is what excludes overlong forms,
// surrogates and values above U+10FFFF; C0, C1 and F5..FF never start a sequence.
bool valid_utf8(const unsigned char* p, const unsigned char* end) {
  while (true) {
    while (end - p >= 16) {
      std::uint64_t a = load_le64(p), b = load_le64(p + 8);
      if (((a | b) & HIGH_BITS) == 0) {
        p += 16;
        continue;
      }
      std::uint64_t m = a & HIGH_BITS;
      p += m != 0 ? std::countr_zero(m) / 8 : 8 + std::countr_zero(b & HIGH_BITS) / 8;
      break;
    }
    while (p < end && *p < 0x80) ++p;  // the tail shorter than a block
    if (p == end) return true;

    // Non-ASCII characters tend to come in runs ("ção"), so decode them in a loop.
    do {
      unsigned char lead = *p;
      std::ptrdiff_t left = end - p;
      if (lead < 0xC2) return false;  // a stray continuation byte, or an overlong lead C0/C1
      if (lead < 0xE0) {
        if (left < 2 || !is_continuation(p[1])) return false;
        p += 2;
      } else if (lead < 0xF0) {
        if (left < 3) return false;
        unsigned char lo = lead == 0xE0 ? 0xA0 : 0x80;
        unsigned char hi = lead == 0xED ? 0x9F : 0xBF;
        if (p[1] < lo || p[1] > hi || !is_continuation(p[2])) return false;
        p += 3;
      } else if (lead < 0xF5) {
        if (left < 4) return false;
        unsigned char lo = lead == 0xF0 ? 0x90 : 0x80;
        unsigned char hi = lead == 0xF4 ? 0x8F : 0xBF;
        if (p[1] < lo || p[1] > hi || !is_continuation(p[2]) || !is_continuation(p[3]))
          return false;
        p += 4;
      } else {
        return false;
      }
    } while (p < end && *p >= 0x80);
  }
}

Bytes decode_utf8(Bytes raw) {
  auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  if (raw.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    raw.drop_front(3);
    p += 3;
  }
  if (!valid_utf8(p, p + raw.size())) refuse();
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
