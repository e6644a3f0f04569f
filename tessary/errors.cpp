#include "tessary/errors.h"

#include <system_error>

namespace tessary {

void throw_os_error(int error, const std::filesystem::path& path) {
  throw std::system_error(error, std::generic_category(), path.string());
}

}  // namespace tessary
