#include "tessary/unicode.h"

#include <utf8proc.h>

#include <array>
#include <cstdint>

#include "tessary/utf8.h"

namespace tessary {

namespace {

bool is_continuation(unsigned char b) { return is_continuation_byte(static_cast<char>(b)); }

// Not a code point: what `decode` gives for a byte that starts no whole character.
constexpr char32_t STRAY_BYTE = 0x110000;

// Decodes the character at `p` and moves past it, never reading at or past `end`. The texts
// are valid UTF-8; should a byte start no whole character, it is passed over alone as STRAY_BYTE.
char32_t decode(const unsigned char*& p, const unsigned char* end) {
  unsigned char lead = *p++;
  if (lead < 0x80) return lead;
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (extra == 0 || end - p < extra) return STRAY_BYTE;
  char32_t c = lead & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    if (!is_continuation(p[i])) return STRAY_BYTE;
    c = (c << 6) | (p[i] & 0x3F);
  }
  p += extra;
  return c;
}

const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

bool is_whitespace(char32_t c) {
  if (c <= 0x20) return (c >= 0x09 && c <= 0x0D) || c >= 0x1C;
  if (c < 0x85) return false;
  if (c <= 0xA0) return c == 0x85 || c == 0xA0;
  if (c < 0x1680) return false;
  if (c < 0x2000) return c == 0x1680;
  if (c <= 0x200A) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::size_t leading_whitespace(std::string_view text) {
  const unsigned char* begin = bytes(text);
  const unsigned char* end = begin + text.size();
  const unsigned char* p = begin;
  while (p != end) {
    const unsigned char* next = p;
    if (!is_whitespace(decode(next, end))) break;
    p = next;
  }
  return static_cast<std::size_t>(p - begin);
}

std::size_t trailing_whitespace(std::string_view text) {
  const unsigned char* begin = bytes(text);
  const unsigned char* end = begin + text.size();
  const unsigned char* p = end;
  while (p != begin) {
    // Back to the start of the last character (at most three continuation bytes).
    const unsigned char* start = p - 1;
    while (start != begin && p - start < 4 && is_continuation(*start)) --start;
    const unsigned char* next = start;
    char32_t c = decode(next, p);
    if (next != p) break;  // the last byte is a stray one
    if (!is_whitespace(c)) break;
    p = start;
  }
  return static_cast<std::size_t>(end - p);
}

std::string_view trim_whitespace(std::string_view text) {
  std::size_t front = leading_whitespace(text);
  if (front == text.size()) return text.substr(text.size());
  return text.substr(front, text.size() - front - trailing_whitespace(text));
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (unsigned char b : text) units += (is_continuation(b) ? 0 : 1) + (b >= 0xF0 ? 1 : 0);
  return units;
}

std::string case_fold(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const unsigned char* p = bytes(text);
  const unsigned char* end = p + text.size();
  while (p != end) {
    if (*p < 0x80) {
      unsigned char c = *p++;
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      continue;
    }
    const unsigned char* start = p;
    char32_t c = decode(p, end);
    if (c == STRAY_BYTE) {
      out += static_cast<char>(*start);
      continue;
    }
    // CASEFOLD alone: no decomposition, composition or reordering is implied. The longest full
    // folding is three characters.
    std::array<utf8proc_int32_t, 8> folded;
    int boundclass = 0;
    utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), folded.data(),
                                                 static_cast<utf8proc_ssize_t>(folded.size()),
                                                 UTF8PROC_CASEFOLD, &boundclass);
    if (n < 1 || n > static_cast<utf8proc_ssize_t>(folded.size())) {
      append_utf8(out, c);
      continue;
    }
    for (utf8proc_ssize_t i = 0; i < n; ++i) append_utf8(out, static_cast<char32_t>(folded[i]));
  }
  return out;
}

}  // namespace tessary
