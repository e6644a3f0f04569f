#include "tessary/decode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/each_vector_form.h"
#include "support/reference.h"
#include "tessary/errors.h"
#include "tessary/utf8.h"

namespace tessary {
namespace {

using namespace std::string_view_literals;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

constexpr const char* REFUSAL =
    "Incompatible encoding. Select UTF-8, Windows-1252 or UTF-16 explicitly.";

Bytes make_bytes(std::string_view s) {
  Bytes b(s.size());
  b.append(s);
  return b;
}

std::string decode_text(std::string_view encoding, std::string_view input) {
  return std::string(decode(make_bytes(input), encoding).view());
}

void expect_refused(std::string_view encoding, std::string_view input) {
  EXPECT_THAT([&] { decode(make_bytes(input), encoding); },
              ThrowsMessage<value_error>(StrEq(REFUSAL)));
}

// Test-only reference: glibc's converter to UTF-8, or nothing when it refuses the input.
std::optional<std::string> iconv_to_utf8(const char* from, std::string_view input) {
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  std::string in(input), out(4 * input.size() + 4, '\0');
  char* in_p = in.data();
  char* out_p = out.data();
  std::size_t in_left = in.size(), out_left = out.size();
  std::size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

void append_unit(std::string& s, std::uint16_t u, bool big_endian) {
  char hi = char(u >> 8), lo = char(u & 0xFF);
  s += big_endian ? hi : lo;
  s += big_endian ? lo : hi;
}

std::string utf16_of(char32_t c, bool big_endian) {
  std::string s;
  if (c < 0x10000) {
    append_unit(s, std::uint16_t(c), big_endian);
  } else {
    append_unit(s, std::uint16_t(0xD800 + ((c - 0x10000) >> 10)), big_endian);
    append_unit(s, std::uint16_t(0xDC00 + ((c - 0x10000) & 0x3FF)), big_endian);
  }
  return s;
}

struct DecodeCase {
  const char* name;
  std::string_view encoding;
  std::string_view input;
  std::optional<std::string_view> text;  // nothing: refused
};

constexpr std::optional<std::string_view> REFUSED = std::nullopt;

const DecodeCase CASES[] = {
    // utf-8-sig: byte-order mark
    {"empty", "utf-8-sig", ""sv, ""sv},
    {"bom only", "utf-8-sig", "\xEF\xBB\xBF"sv, ""sv},
    {"bom dropped", "utf-8-sig",
     "\xEF\xBB\xBF"
     "a;b"sv,
     "a;b"sv},
    {"only one bom dropped", "utf-8-sig",
     "\xEF\xBB\xBF\xEF\xBB\xBF"
     "a"sv,
     "\xEF\xBB\xBF"
     "a"sv},
    {"bom later kept", "utf-8-sig", "a\xEF\xBB\xBF"sv, "a\xEF\xBB\xBF"sv},
    {"bom cut short", "utf-8-sig", "\xEF\xBB"sv, REFUSED},
    // utf-8-sig: valid text and the edges of each sequence length
    {"nul allowed", "utf-8-sig", "a\0b\0"sv, "a\0b\0"sv},
    {"portuguese", "utf-8-sig", "Informa\xC3\xA7\xC3\xA3o"sv, "Informa\xC3\xA7\xC3\xA3o"sv},
    {"U+0080", "utf-8-sig", "\xC2\x80"sv, "\xC2\x80"sv},
    {"U+07FF", "utf-8-sig", "\xDF\xBF"sv, "\xDF\xBF"sv},
    {"U+0800", "utf-8-sig", "\xE0\xA0\x80"sv, "\xE0\xA0\x80"sv},
    {"U+D7FF", "utf-8-sig", "\xED\x9F\xBF"sv, "\xED\x9F\xBF"sv},
    {"U+E000", "utf-8-sig", "\xEE\x80\x80"sv, "\xEE\x80\x80"sv},
    {"U+FFFF", "utf-8-sig", "\xEF\xBF\xBF"sv, "\xEF\xBF\xBF"sv},
    {"U+10000", "utf-8-sig", "\xF0\x90\x80\x80"sv, "\xF0\x90\x80\x80"sv},
    {"U+10FFFF", "utf-8-sig", "\xF4\x8F\xBF\xBF"sv, "\xF4\x8F\xBF\xBF"sv},
    // utf-8-sig: refusals
    {"overlong 2 C0 80", "utf-8-sig", "\xC0\x80"sv, REFUSED},
    {"overlong 2 C1 BF", "utf-8-sig", "\xC1\xBF"sv, REFUSED},
    {"overlong 3 E0 80 80", "utf-8-sig", "\xE0\x80\x80"sv, REFUSED},
    {"overlong 3 E0 9F BF", "utf-8-sig", "\xE0\x9F\xBF"sv, REFUSED},
    {"overlong 4 F0 80 80 80", "utf-8-sig", "\xF0\x80\x80\x80"sv, REFUSED},
    {"overlong 4 F0 8F BF BF", "utf-8-sig", "\xF0\x8F\xBF\xBF"sv, REFUSED},
    {"surrogate D800", "utf-8-sig", "\xED\xA0\x80"sv, REFUSED},
    {"surrogate DFFF", "utf-8-sig", "\xED\xBF\xBF"sv, REFUSED},
    {"above U+10FFFF", "utf-8-sig", "\xF4\x90\x80\x80"sv, REFUSED},
    {"lead F5", "utf-8-sig", "\xF5\x80\x80\x80"sv, REFUSED},
    {"byte FF", "utf-8-sig", "a\xFF"sv, REFUSED},
    {"byte FE", "utf-8-sig", "\xFE"sv, REFUSED},
    {"lone continuation", "utf-8-sig",
     "a\x80"
     "b"sv,
     REFUSED},
    {"extra continuation", "utf-8-sig", "\xC3\xA7\xA7"sv, REFUSED},
    {"truncated 2 at end", "utf-8-sig", "a\xC3"sv, REFUSED},
    {"truncated 3 at end", "utf-8-sig", "a\xE2\x82"sv, REFUSED},
    {"truncated 4 at end", "utf-8-sig", "a\xF0\x9F\x98"sv, REFUSED},
    {"truncated before ascii", "utf-8-sig",
     "\xE2\x82"
     "a"sv,
     REFUSED},
    {"cp1252 text as utf-8", "utf-8-sig", "a\xE7\xE3o"sv, REFUSED},

    // cp1252
    {"cp1252 empty", "cp1252", ""sv, ""sv},
    {"cp1252 utf-8 bom is three characters", "cp1252",
     "\xEF\xBB\xBF"
     "a"sv,
     "\xC3\xAF\xC2\xBB\xC2\xBF"
     "a"sv},
    {"cp1252 portuguese", "cp1252", "a\xE7\xE3o"sv, "a\xC3\xA7\xC3\xA3o"sv},
    {"cp1252 nul", "cp1252", "\0"sv, "\0"sv},
    {"cp1252 euro", "cp1252", "\x80"sv, "\xE2\x82\xAC"sv},
    {"cp1252 Y diaeresis", "cp1252", "\x9F"sv, "\xC5\xB8"sv},
    {"cp1252 nbsp", "cp1252", "\xA0"sv, "\xC2\xA0"sv},
    {"cp1252 y diaeresis", "cp1252", "\xFF"sv, "\xC3\xBF"sv},
    {"cp1252 widest output", "cp1252", "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80"sv,
     "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
     "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"sv},

    // utf-16: byte-order marks
    {"utf-16 empty", "utf-16", ""sv, ""sv},
    {"utf-16 le bom only", "utf-16", "\xFF\xFE"sv, ""sv},
    {"utf-16 be bom only", "utf-16", "\xFE\xFF"sv, ""sv},
    {"utf-16 le bom", "utf-16",
     "\xFF\xFE"
     "A\0\xE7\0"sv,
     "A\xC3\xA7"sv},
    {"utf-16 be bom", "utf-16", "\xFE\xFF\0A\0\xE7"sv, "A\xC3\xA7"sv},
    {"utf-16 no bom is le", "utf-16", "A\0\xE7\0"sv, "A\xC3\xA7"sv},
    {"utf-16 no bom, be bytes read as le", "utf-16", "\0A"sv, "\xE4\x84\x80"sv},
    {"utf-16 second bom kept", "utf-16",
     "\xFF\xFE\xFF\xFE"
     "A\0"sv,
     "\xEF\xBB\xBF"
     "A"sv},
    {"utf-16 nul", "utf-16", "\0\0"sv, "\0"sv},
    // utf-16: the edges of each UTF-8 length, and surrogate pairs
    {"utf-16 U+07FF", "utf-16", "\xFF\x07"sv, "\xDF\xBF"sv},
    {"utf-16 U+0800", "utf-16", "\x00\x08"sv, "\xE0\xA0\x80"sv},
    {"utf-16 U+FFFF", "utf-16", "\xFF\xFF"sv, "\xEF\xBF\xBF"sv},
    {"utf-16 le astral", "utf-16", "\x3D\xD8\x00\xDE"sv, "\xF0\x9F\x98\x80"sv},
    {"utf-16 be astral", "utf-16", "\xFE\xFF\xD8\x3D\xDE\x00"sv, "\xF0\x9F\x98\x80"sv},
    {"utf-16 U+10000", "utf-16", "\x00\xD8\x00\xDC"sv, "\xF0\x90\x80\x80"sv},
    {"utf-16 U+10FFFF", "utf-16", "\xFF\xDB\xFF\xDF"sv, "\xF4\x8F\xBF\xBF"sv},
    // utf-16: a block of four units that are not ASCII although half of each unit looks so
    {"utf-16 le block with zero low bytes", "utf-16", "\0\x01\0\x02\0\x03\0\x7F"sv,
     "\xC4\x80\xC8\x80\xCC\x80\xE7\xBC\x80"sv},
    {"utf-16 be block with zero low bytes", "utf-16", "\xFE\xFF\x01\0\x02\0\x03\0\x7F\0"sv,
     "\xC4\x80\xC8\x80\xCC\x80\xE7\xBC\x80"sv},
    // utf-16: refusals
    {"utf-16 one byte", "utf-16", "A"sv, REFUSED},
    {"utf-16 odd length", "utf-16", "A\0B"sv, REFUSED},
    {"utf-16 odd after bom", "utf-16",
     "\xFF\xFE"
     "A"sv,
     REFUSED},
    {"utf-16 lone high at end", "utf-16", "A\0\x3D\xD8"sv, REFUSED},
    {"utf-16 high then ascii", "utf-16",
     "\x3D\xD8"
     "A\0"sv,
     REFUSED},
    {"utf-16 high then high", "utf-16", "\x3D\xD8\x3D\xD8\x00\xDE"sv, REFUSED},
    {"utf-16 lone low first", "utf-16",
     "\x00\xDE"
     "A\0"sv,
     REFUSED},
    {"utf-16 lone low after ascii", "utf-16", "A\0\x00\xDC"sv, REFUSED},
    {"utf-16 pair reversed", "utf-16", "\x00\xDE\x3D\xD8"sv, REFUSED},
    {"utf-16 be lone high at end", "utf-16", "\xFE\xFF\xD8\x3D"sv, REFUSED},
    {"utf-16 be lone low", "utf-16", "\xFE\xFF\xDC\x00\0A"sv, REFUSED},
};

// Every test of the decoders runs in each vector form this processor has.
using Decode = testing::EachVectorForm;
TESSARY_IN_EACH_VECTOR_FORM(Decode);

TEST_P(Decode, Cases) {
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.name);
    if (c.text)
      EXPECT_EQ(decode_text(c.encoding, c.input), *c.text);
    else
      expect_refused(c.encoding, c.input);
  }
}

TEST_P(Decode, Utf8ReusesTheInputBuffer) {
  Bytes raw = make_bytes(
      "\xEF\xBB\xBF"
      "caf\xC3\xA9");
  const char* start = raw.data();
  Bytes text = decode(std::move(raw), "utf-8-sig");
  EXPECT_EQ(text.data(), start + 3);
  EXPECT_EQ(text.view(), "caf\xC3\xA9");
}

TEST_P(Decode, UnknownEncodingIsAProgrammingError) {
  EXPECT_THAT([] { decode(make_bytes("a"), "latin-1"); },
              ThrowsMessage<std::invalid_argument>(StrEq("decode: unknown encoding \"latin-1\"")));
}

// Every byte alone, then all defined bytes in one text (so the fast path meets each of them),
// against glibc's Windows-1252 table; the five unassigned bytes are refused.
TEST_P(Decode, Cp1252MatchesReferenceTable) {
  constexpr std::array<unsigned char, 5> UNASSIGNED = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
  std::string all;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    std::string one(1, char(b));
    bool unassigned = false;
    for (unsigned char u : UNASSIGNED) unassigned |= b == u;
    if (unassigned) {
      expect_refused("cp1252", one);
      expect_refused("cp1252", "abcdefghijklmnop" + one + "abcdefgh");
      continue;
    }
    auto expected = iconv_to_utf8("CP1252", one);
    ASSERT_TRUE(expected);
    EXPECT_EQ(decode_text("cp1252", one), *expected);
    all += one;
  }
  EXPECT_EQ(decode_text("cp1252", all), iconv_to_utf8("CP1252", all));
}

// Every scalar value, UTF-16 in both byte orders, against glibc's converter; the UTF-8 that comes
// out must then pass the UTF-8 decoder unchanged.
TEST_P(Decode, Utf16RoundTripsEveryScalarValue) {
  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    std::string units = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    std::string utf8;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if (c == 0xD800) c = 0xE000;
      units += utf16_of(c, big_endian);
      utf8 += utf8_of(c);
    }
    auto reference = iconv_to_utf8(big_endian ? "UTF-16BE" : "UTF-16LE", units.substr(2));
    ASSERT_TRUE(reference);
    ASSERT_TRUE(*reference == utf8);  // the test's own encoders agree with glibc
    EXPECT_TRUE(decode_text("utf-16", units) == utf8);
    EXPECT_TRUE(decode_text("utf-8-sig", utf8) == utf8);
  }
}

// Whether the decoder accepts `s` exactly when the reference does, with the same text.
::testing::AssertionResult agrees_with_reference(const std::string& s) {
  std::string expected = s.starts_with("\xEF\xBB\xBF") ? s.substr(3) : s;
  bool valid = reference::well_formed_utf8(s);
  try {
    std::string text = decode_text("utf-8-sig", s);
    if (valid && text == expected) return ::testing::AssertionSuccess();
  } catch (const value_error& e) {
    if (!valid && std::string_view(e.what()) == REFUSAL) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << ::testing::PrintToString(s) << " should be "
                                       << (valid ? "accepted unchanged" : "refused");
}

// Every non-ASCII lead byte with every second byte, followed by each way of ending or
// continuing a sequence: cut short, complete with 3 or 4 bytes, broken at the 3rd or 4th byte.
TEST_P(Decode, Utf8AgreesWithReferenceOnEveryBytePair) {
  const std::string_view tails[] = {""sv,
                                    "\x80"sv,
                                    "\xBF\x80"sv,
                                    "\x80\xBF\x80"sv,
                                    "a"sv,
                                    "\x80"
                                    "a"sv};
  for (int b0 = 0x80; b0 < 256; ++b0) {
    for (int b1 = 0; b1 < 256; ++b1) {
      for (auto tail : tails) {
        std::string s{char(b0), char(b1)};
        s += tail;
        ASSERT_TRUE(agrees_with_reference(s));
      }
    }
  }
}

// UTF-8 is also checked 64 bytes at a time, each block with the bytes before it: the same pairs
// and ends straddle a block boundary, at each of the places a sequence can be cut there, and in
// long random texts.
TEST_P(Decode, Utf8AgreesWithReferenceAcrossBlocks) {
  const std::string_view tails[] = {""sv, "\x80"sv, "\xBF\x80"sv, "\x80\xBF\x80"sv, "a"sv};
  for (std::size_t before : {61, 62, 63, 64}) {
    SCOPED_TRACE(before);
    for (int b0 = 0x80; b0 < 256; ++b0) {
      for (int b1 = 0; b1 < 256; ++b1) {
        for (auto tail : tails) {
          std::string s(before, 'x');
          s += char(b0);
          s += char(b1);
          s += tail;
          if (b1 % 2 == 0) s += std::string(70, 'y');  // and not only at the end of the text
          ASSERT_TRUE(agrees_with_reference(s));
        }
      }
    }
  }
  std::mt19937 rng(20261216);
  const std::string_view pieces[] = {
      "abcdefgh"sv, "\xC3\xA7"sv, "\xE2\x82\xAC"sv, "\xF0\x9F\x98\x80"sv,
      "\x80"sv,     "\xE2\x82"sv, "\xED\xA0\x80"sv, "\xF4\x90\x80\x80"sv};
  for (int round = 0; round < 5000; ++round) {
    std::string s;
    const int count = int(rng() % 80);
    for (int k = 0; k < count; ++k) s += pieces[rng() % 8 < 7 ? rng() % 4 : rng() % 8];
    ASSERT_TRUE(agrees_with_reference(s));
  }
}

// Longer random texts, mostly ASCII with lead and continuation bytes mixed in, so that the
// fast path and the sequence checks hand over to each other at arbitrary positions.
TEST_P(Decode, Utf8AgreesWithReferenceOnRandomTexts) {
  std::mt19937 rng(20240611);
  const std::string_view pieces[] = {
      "a"sv,       "abcdefgh"sv, "\xC3\xA7"sv, "\xE2\x82\xAC"sv, "\xF0\x9F\x98\x80"sv,
      "\x80"sv,    "\xC3"sv,     "\xE2\x82"sv, "\xED\xA0\x80"sv, "\xF4\x90\x80\x80"sv,
      "\xC1\x81"sv};
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    int count = int(rng() % 12);
    for (int k = 0; k < count; ++k) {
      // Valid pieces far more often than broken ones, so that many texts are accepted.
      std::size_t i = rng() % 4 != 0 ? rng() % 5 : rng() % std::size(pieces);
      s += pieces[i];
    }
    ASSERT_TRUE(agrees_with_reference(s));
  }
}

// Each decoder skips ASCII in 8- or 16-byte blocks. Put one special character at every offset of
// the first blocks, inside a longer ASCII run and at the very end, and check that it is still
// decoded (or refused) exactly.
struct BlockCase {
  const char* name;
  std::string_view encoding;
  bool big_endian_utf16;
  std::string_view special;                 // encoded
  std::optional<std::string_view> decoded;  // nothing: refused
};

const BlockCase BLOCK_CASES[] = {
    {"utf-8 two bytes", "utf-8-sig", false, "\xC3\xA7"sv, "\xC3\xA7"sv},
    {"utf-8 four bytes", "utf-8-sig", false, "\xF0\x9F\x98\x80"sv, "\xF0\x9F\x98\x80"sv},
    {"utf-8 FF", "utf-8-sig", false, "\xFF"sv, REFUSED},
    {"utf-8 lone continuation", "utf-8-sig", false, "\x80"sv, REFUSED},
    {"utf-8 truncated", "utf-8-sig", false, "\xE2\x82"sv, REFUSED},
    {"cp1252 c cedilla", "cp1252", false, "\xE7"sv, "\xC3\xA7"sv},
    {"cp1252 euro", "cp1252", false, "\x80"sv, "\xE2\x82\xAC"sv},
    {"cp1252 unassigned", "cp1252", false, "\x81"sv, REFUSED},
    {"utf-16le c cedilla", "utf-16", false, "\xE7\0"sv, "\xC3\xA7"sv},
    {"utf-16le DEL", "utf-16", false, "\x7F\0"sv, "\x7F"sv},
    {"utf-16le U+0100", "utf-16", false, "\0\x01"sv, "\xC4\x80"sv},
    {"utf-16le astral", "utf-16", false, "\x3D\xD8\x00\xDE"sv, "\xF0\x9F\x98\x80"sv},
    {"utf-16le lone low", "utf-16", false, "\x00\xDC"sv, REFUSED},
    {"utf-16le lone high", "utf-16", false, "\x00\xD8"sv, REFUSED},
    {"utf-16be c cedilla", "utf-16", true, "\0\xE7"sv, "\xC3\xA7"sv},
    {"utf-16be U+0100", "utf-16", true, "\x01\0"sv, "\xC4\x80"sv},
    {"utf-16be astral", "utf-16", true, "\xD8\x3D\xDE\x00"sv, "\xF0\x9F\x98\x80"sv},
    {"utf-16be lone low", "utf-16", true, "\xDC\x00"sv, REFUSED},
};

TEST_P(Decode, FastPathBlockBoundaries) {
  for (const auto& c : BLOCK_CASES) {
    SCOPED_TRACE(c.name);
    bool utf16 = c.encoding == "utf-16";
    auto encode_ascii = [&](std::string_view ascii) {
      if (!utf16) return std::string(ascii);
      std::string s;
      for (char ch : ascii) append_unit(s, std::uint16_t(ch), c.big_endian_utf16);
      return s;
    };
    const std::string run = "0123456789abcdefghijklmnopqrstuvwxyzABCD";  // 40 characters
    for (std::size_t offset = 0; offset <= 17; ++offset) {
      for (std::size_t after : {run.size() - offset, std::size_t{0}}) {
        SCOPED_TRACE("offset " + std::to_string(offset) + ", " + std::to_string(after) + " after");
        std::string before_text = run.substr(0, offset), after_text = run.substr(offset, after);
        std::string input = (utf16 && c.big_endian_utf16 ? "\xFE\xFF" : "") +
                            encode_ascii(before_text) + std::string(c.special) +
                            encode_ascii(after_text);
        if (c.decoded)
          EXPECT_EQ(decode_text(c.encoding, input),
                    before_text + std::string(*c.decoded) + after_text);
        else
          expect_refused(c.encoding, input);
      }
    }
  }
}

}  // namespace
}  // namespace tessary
