#include "tessary/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tessary {
namespace {

using namespace std::string_literals;

TEST(IsWhitespace, HoldsForExactlyTheListedCharacters) {
  const char32_t members[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,
                              0x1E,   0x1F,   0x20,   0x85,   0xA0,   0x1680, 0x2000,
                              0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : members)
    EXPECT_TRUE(is_whitespace(c)) << std::hex << static_cast<std::uint32_t>(c);

  // Neighbours of the members, and characters often taken for spaces that are not.
  const char32_t others[] = {0x00,   0x08,   0x0E,   0x1B,   0x21,   0x84,    0x86,
                             0x9F,   0xA1,   0x167F, 0x1681, 0x180E, 0x1FFF,  0x200B,
                             0x200C, 0x200D, 0x2027, 0x202A, 0x202E, 0x2030,  0x205E,
                             0x2060, 0x2FFF, 0x3001, 0xFEFF, 0xFFFF, 0x10FFFF};
  for (char32_t c : others)
    EXPECT_FALSE(is_whitespace(c)) << std::hex << static_cast<std::uint32_t>(c);

  int count = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) count += is_whitespace(c) ? 1 : 0;
  EXPECT_EQ(count, 29);
}

TEST(TrimWhitespace, RemovesWhitespaceCharactersAtBothEnds) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"\t\n\v\f\r\x1c\x1f x \t", "x"},
      {"\u00a0x\u3000", "x"},
      {"\u0085\u1680\u2000a b\u200a\u2028\u2029\u202f\u205f", "a b"},
      {"\u00a0\u00a0", ""},
      {"a\u200b", "a\u200b"},              // zero width space is not whitespace
      {"\ufeffa", "\ufeffa"},              // nor is the byte-order mark
      {"\u00e0", "\u00e0"},                // C3 A0: ends like NBSP (C2 A0) but is a letter
      {"\u20ac \u20ac", "\u20ac \u20ac"},  // E2 lead, not a space
      {"\u3001", "\u3001"},                // E3 lead, not a space
      {"\u0100\u0085", "\u0100"},          // NEL after a two-byte letter
      {"\U0001F600 ", "\U0001F600"},
      {"\0a\0"s, "\0a\0"s},  // NUL is not whitespace
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim_whitespace(c.text), c.trimmed);
  }
}

TEST(TrimWhitespace, ReturnsAViewIntoTheText) {
  std::string text = "  ab ";
  std::string_view trimmed = trim_whitespace(text);
  EXPECT_EQ(trimmed.data(), text.data() + 2);
  EXPECT_EQ(leading_whitespace(text), 2u);
  EXPECT_EQ(trailing_whitespace(text), 1u);
  EXPECT_EQ(leading_whitespace("\u00a0\u00a0"), 4u);
  EXPECT_EQ(trailing_whitespace("x\u3000"), 3u);
}

TEST(Utf16Length, CountsCharactersOutsideTheBmpTwice) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("\u00e9\u20ac"), 2u);
  EXPECT_EQ(utf16_length("\U0001F600"), 2u);
  EXPECT_EQ(utf16_length("a\U00010000\U0010FFFF\0"s), 6u);
}

TEST(CaseFold, AppliesFullFoldingWithoutNormalising) {
  struct Case {
    std::string text;
    std::string folded;
  };
  const Case cases[] = {
      {"", ""},
      {"ABC xyz 019", "abc xyz 019"},
      {"Stra\u00dfe", "strasse"},
      {"STRASSE", "strasse"},
      {"\u1e9e", "ss"},       // capital sharp s
      {"\ufb00", "ff"},       // ligature ff
      {"\u0130", "i\u0307"},  // I with dot above
      {"\u03a3\u0391\u03a3", "\u03c3\u03b1\u03c3"},
      {"\u03c2", "\u03c3"},    // final sigma
      {"\u212a", "k"},         // Kelvin sign
      {"\u01c4", "\u01c6"},    // DZ with caron
      {"\u00c9", "\u00e9"},    // precomposed stays precomposed
      {"E\u0301", "e\u0301"},  // decomposed stays decomposed
      {"\u00e9", "\u00e9"},
      {"A\0B"s, "a\0b"s},                                    // NUL is a character, not an end
      {"\ufffe\uffff\U0010FFFF", "\ufffe\uffff\U0010FFFF"},  // noncharacters
      {"\u0378", "\u0378"},                                  // unassigned
      {"\U0001F600", "\U0001F600"},
      {"\U00010400", "\U00010428"},  // Deseret, outside the BMP
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(case_fold(c.text), c.folded);
  }
}

}  // namespace
}  // namespace tessary
