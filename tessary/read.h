// Finding and reading the input file: the file is only ever opened for reading.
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

}  // namespace tessary
