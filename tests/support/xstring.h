// How a spreadsheet program reads the text of a workbook cell after XML has been parsed: ECMA-376's
// ST_Xstring rule, written from the standard rather than from the writer. "_x", four hexadecimal
// digits (either case) and "_" stand for the character they number; reading goes on after that
// final "_", so the underscore it ends never begins another escape. LibreOffice also decodes the
// shorter forms with one to three digits ("_x12_", "_x1_"); `min_digits` 1 reads that way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tessary/utf8.h"

namespace tessary::testing {

inline constexpr std::size_t EXCEL_DIGITS = 4;
inline constexpr std::size_t LIBREOFFICE_DIGITS = 1;

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `text` with every escape "_xH…H_" of `min_digits` to four digits replaced by its character.
inline std::string decode_xstring(std::string_view text, std::size_t min_digits = EXCEL_DIGITS) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '_' && i + 1 < text.size() && text[i + 1] == 'x') {
      std::size_t digits = 0;
      char32_t code = 0;
      while (digits < 4 && i + 2 + digits < text.size() && hex_value(text[i + 2 + digits]) >= 0) {
        code = code * 16 + static_cast<char32_t>(hex_value(text[i + 2 + digits]));
        ++digits;
      }
      const std::size_t close = i + 2 + digits;
      if (digits >= min_digits && close < text.size() && text[close] == '_') {
        append_utf8(out, code);
        i = close + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace tessary::testing
