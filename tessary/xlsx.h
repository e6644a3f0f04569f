// The text-only workbook: every cell an inline string.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tessary/internal/buffer.h"
#include "tessary/records.h"

namespace tessary {

// Column letters of a 1-based column number in bijective base 26: 1 → "A", 27 → "AA"; 0 → "".
std::string column_name(std::size_t column);

// The bytes of an XLSX package holding one worksheet "Data" with one row per record and one
// inline-string cell per field. The worksheet is compressed while it is built, so only the
// compressed package is ever held, in a buffer that grows with it. Has no failure of its own.
Bytes xlsx_bytes(const Records& records);

// Saves the package of xlsx_bytes (the same bytes, but for the entries' time stamps) as a new file
// at `target`, as save_new does (tessary/save.h): the same checks before the file is created, and
// on any failure after it, the file deleted and the failure passed on. The package is written to
// the file as it is compressed, in chunks of a bounded buffer, so it is never held whole. Returns
// the SHA-256 of the file, read back from it.
std::string save_xlsx(const Records& records, std::string_view target,
                      const std::vector<std::filesystem::path>& protected_paths = {});

}  // namespace tessary
