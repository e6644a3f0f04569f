// Inspection: from a path, or from the bytes read from it, to a Table.
#pragma once

#include <string_view>

#include "tessary/internal/buffer.h"
#include "tessary/table.h"

namespace tessary {

// Resolves `path`, reads at most MAX_BYTES + 1 bytes, decodes them with `encoding` (one of
// ENCODINGS), splits them with the delimiter named `delimiter` ("auto" detects it), applies the
// record and column limits and runs the content checks. Returns a complete Table, or throws
// value_error with the program's message or std::system_error for the file.
Table inspect_file(std::string_view path, std::string_view encoding = "utf-8-sig",
                   std::string_view delimiter = "auto");

// inspect_file for the bytes of the process's standard input (read_standard_input), which is no
// file: the Table's `source` is empty, so that an export of it has no source file to refuse.
Table inspect_standard_input(std::string_view encoding = "utf-8-sig",
                             std::string_view delimiter = "auto");

// Everything inspect_file does once the bytes are read: the 10 MiB limit, the digest, decoding,
// the delimiter's choice or detection, parsing under the limits and the content checks, in that
// order. Returns the Table with every member but `source` set, or throws value_error with the
// program's message (the names are checked first, as inspect_file does before reading).
Table inspect_bytes(Bytes raw, std::string_view encoding = "utf-8-sig",
                    std::string_view delimiter = "auto");

}  // namespace tessary
