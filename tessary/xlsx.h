// The text-only workbook: every cell an inline string.
#pragma once

#include <cstddef>
#include <string>

#include "tessary/internal/buffer.h"
#include "tessary/records.h"

namespace tessary {

// Column letters of a 1-based column number in bijective base 26: 1 → "A", 27 → "AA"; 0 → "".
std::string column_name(std::size_t column);

// The bytes of an XLSX package holding one worksheet "Data" with one row per record and one
// inline-string cell per field. The worksheet is compressed while it is built, so only the
// compressed package is ever held, in a buffer that grows with it. Has no failure of its own.
Bytes xlsx_bytes(const Records& records);

}  // namespace tessary
