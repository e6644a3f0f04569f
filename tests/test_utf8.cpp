/*
 * Checks utf8_of's bytes for the first and last code point of each UTF-8 length, and checks that
 * count_code_points counts one per code point by counting only bytes that are not continuation
 * bytes.
 */
#include "tessary/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary {
namespace {

// Each length's first and last code point, written out byte by byte.
TEST(Utf8Of, WritesEachLengthAtItsBounds) {
  struct Case {
    char32_t code_point;
    std::string bytes;
  };
  const Case cases[] = {
      {0x00, std::string(1, '\0')},
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_of(c.code_point), c.bytes) << std::hex << std::uint32_t(c.code_point);
    // Each encoding must count as exactly one code point, which ties the encoder's output to the
    // counter.
    EXPECT_EQ(count_code_points(c.bytes), 1u) << std::hex << std::uint32_t(c.code_point);
  }
}

TEST(CountCodePoints, CountsLeadBytesOnly) {
  EXPECT_EQ(count_code_points(""), 0u);
  // One-, two-, three- and four-byte sequences set between two ASCII letters give 5 lead bytes
  // among 11 bytes.
  EXPECT_EQ(count_code_points("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"), 5u);
  // 0x80 and 0xBF bound the continuation range, and 0x7F and 0xC0 lie just outside it.
  EXPECT_TRUE(is_continuation_byte('\x80'));
  EXPECT_TRUE(is_continuation_byte('\xBF'));
  EXPECT_FALSE(is_continuation_byte('\x7F'));
  EXPECT_FALSE(is_continuation_byte('\xC0'));
}

}  // namespace
}  // namespace tessary
