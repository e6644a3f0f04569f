// SHA-256 digests as 64 lower-case hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

namespace tessary {

std::string sha256_hex(std::string_view bytes);

}  // namespace tessary
