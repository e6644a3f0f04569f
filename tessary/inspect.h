// Inspection: from a path to a Table.
#pragma once

#include <string_view>

#include "tessary/table.h"

namespace tessary {

// Resolves `path`, reads at most MAX_BYTES + 1 bytes, decodes them with `encoding` (one of
// ENCODINGS), splits them with the delimiter named `delimiter` ("auto" detects it), applies the
// record and column limits and runs the content checks. Returns a complete Table, or throws
// value_error with the program's message or std::system_error for the file.
Table inspect_file(std::string_view path, std::string_view encoding = "utf-8-sig",
                   std::string_view delimiter = "auto");

}  // namespace tessary
