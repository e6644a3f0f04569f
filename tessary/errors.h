// The program's two kinds of failure: value_error carries one of its own one-line messages;
// operating-system failures are std::system_error, raised only through throw_os_error.
#pragma once

#include <filesystem>
#include <stdexcept>

namespace tessary {

class value_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws std::system_error for the system's error code `error` (errno on POSIX, GetLastError() on
// Windows); what() reads "PATH: system text".
[[noreturn]] void throw_os_error(int error, const std::filesystem::path& path);

}  // namespace tessary
