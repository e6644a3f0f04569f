// Finding and reading the input file, or standard input: the file is only ever opened for reading.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "tessary/internal/buffer.h"

namespace tessary {

// `path` made absolute against the current directory (an empty path names the current directory)
// with symbolic links and dot components resolved. A path that does not exist still resolves, as
// far as its existing part allows. Failures are operating-system errors.
std::filesystem::path resolve_path(std::string_view path);

// Reads from the start of the file until `limit` bytes have been read or the file ends, whichever
// comes first; nothing beyond `limit` is read. Failures to open or read are operating-system
// errors naming `path`.
Bytes read_bounded(const std::filesystem::path& path, std::size_t limit);

// The name that failures to read standard input give in place of a path.
inline constexpr std::string_view STANDARD_INPUT_NAME = "standard input";

// read_bounded for the process's standard input, from where it stands: a pipe, a file, or a
// terminal, which is read until its end of input (Ctrl+D on POSIX, Ctrl+Z and Enter on Windows),
// line by line as the terminal hands it over. Standard input is left open. Failures to read are
// operating-system errors naming STANDARD_INPUT_NAME.
Bytes read_standard_input(std::size_t limit);

}  // namespace tessary
