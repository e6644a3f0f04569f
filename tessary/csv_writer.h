// The normalised CSV output and its formula guard.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tessary/internal/buffer.h"
#include "tessary/records.h"

namespace tessary {

// UTF-8 CSV bytes with a byte-order mark, CR LF after every record and minimal quoting.
// Without `neutralize`, any formula-like field (the header included) throws value_error; with it,
// each formula-like field gets an apostrophe in front.
Bytes csv_bytes(const Records& records, char delimiter, bool neutralize);

// The buffer save_csv writes through: the file is written in chunks of up to this many bytes.
inline constexpr std::size_t CSV_CHUNK = std::size_t{1} << 20;

// Saves the bytes of csv_bytes as a new file at `target`, as save_new does (tessary/save.h): the
// same checks before the file is created, and on any failure after it, the file deleted and the
// failure passed on. The formula guard refuses before anything else, so a refusal leaves no
// file. The text is written to the file as it is built, through a buffer of CSV_CHUNK bytes
// (more for a record whose output could exceed it), so it is never held whole. Returns the
// SHA-256 of the bytes written, taken as they are written.
std::string save_csv(const Records& records, char delimiter, bool neutralize,
                     std::string_view target,
                     const std::vector<std::filesystem::path>& protected_paths = {});

}  // namespace tessary
