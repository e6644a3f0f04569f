// The Unicode facts the content checks need: the whitespace class, trimming, UTF-16 length and
// full case folding. All texts are UTF-8; they may hold NUL and noncharacters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary {

// True for the whitespace characters: U+0009 to U+000D, U+001C to U+001F, U+0020, U+0085,
// U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000 (general
// category Zs, or bidirectional class WS, B or S). Nothing else, whatever the code point.
bool is_whitespace(char32_t c);

// The number of bytes of whitespace at the start (or end) of `text`: 0 when its first (or last)
// character is not whitespace, text.size() when it is all whitespace.
std::size_t leading_whitespace(std::string_view text);
std::size_t trailing_whitespace(std::string_view text);

// `text` without its leading and trailing whitespace; a view into `text`.
std::string_view trim_whitespace(std::string_view text);

// The length of `text` in UTF-16 code units: a character outside the Basic Multilingual Plane
// counts 2, every other character 1.
std::size_t utf16_length(std::string_view text);

// `text` under full Unicode case folding ("Straße" and "STRASSE" both give "strasse"), character
// by character and with no normalisation: a precomposed "é" stays one character, "e" followed by
// a combining accent stays two. NUL, noncharacters and unassigned code points are kept as they
// are. Allocates the result.
std::string case_fold(std::string_view text);

}  // namespace tessary
