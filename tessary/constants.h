// Limits, names and choices shared by the whole program.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace tessary {

inline constexpr std::string_view VERSION = "0.1.1";

inline constexpr std::size_t MAX_BYTES = 10485760;  // 10 MiB read from the input
inline constexpr std::size_t MAX_ROWS = 100000;     // data records, the header not counted
inline constexpr std::size_t MAX_COLUMNS = 256;     // fields in one record
inline constexpr std::size_t MAX_ISSUES = 1000;     // issue records kept; counting goes on
inline constexpr std::size_t MAX_FIELD_CODE_POINTS = 131072;
inline constexpr std::size_t SNIFF_CODE_POINTS = 65536;  // sample size for delimiter detection

// Encoding names in the order of the command line's choices and the window's list.
inline constexpr std::array<std::string_view, 3> ENCODINGS = {"utf-8-sig", "cp1252", "utf-16"};

// Delimiter names and their characters, in order; "auto" asks for detection.
inline constexpr std::array<std::pair<std::string_view, char>, 5> DELIMITERS = {{
    {"auto", '\0'},
    {"comma", ','},
    {"semicolon", ';'},
    {"tab", '\t'},
    {"pipe", '|'},
}};

// The character of a delimiter name ('\0' for "auto"), or nothing for an unknown name.
constexpr std::optional<char> delimiter_char(std::string_view name) {
  for (const auto& [key, ch] : DELIMITERS)
    if (key == name) return ch;
  return std::nullopt;
}

// The name of a delimiter character, or an empty text for any other character.
constexpr std::string_view delimiter_name(char character) {
  for (const auto& [name, ch] : DELIMITERS)
    if (ch == character && character != '\0') return name;
  return {};
}

constexpr bool is_encoding(std::string_view name) {
  for (auto e : ENCODINGS)
    if (e == name) return true;
  return false;
}

// The four characters a file may be split on, in the order of DELIMITERS.
inline constexpr std::array<char, DELIMITERS.size() - 1> DELIMITER_CHARS = [] {
  std::array<char, DELIMITERS.size() - 1> chars{};
  for (std::size_t i = 1; i < DELIMITERS.size(); ++i) chars[i - 1] = DELIMITERS[i].second;
  return chars;
}();

// True for the four characters a file may be split on.
constexpr bool is_delimiter_char(char c) {
  for (char d : DELIMITER_CHARS)
    if (d == c) return true;
  return false;
}

}  // namespace tessary
