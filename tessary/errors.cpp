/*
 * Raises std::system_error in the platform's error category, with the path, converted to text, as
 * its message.
 */
#include "tessary/errors.h"

#include <system_error>

#include "tessary/internal/platform.h"

namespace tessary {

void throw_os_error(int error, const std::filesystem::path& path) {
  throw std::system_error(error, platform::os_category(), platform::text_of(path));
}

}  // namespace tessary
