// The program's two kinds of failure: value_error carries one of its own one-line messages;
// operating-system failures are std::system_error, raised only through throw_os_error.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace tessary {

class value_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws std::system_error for the system's error code `error` (errno on POSIX, GetLastError() on
// Windows); what() reads "PATH: system text".
[[noreturn]] void throw_os_error(int error, const std::filesystem::path& path);

// Runs `action`; when it fails with one of the two kinds, hands the failure's message to `show`
// and returns false. Any other failure passes on.
template <class Action, class Show>
bool run_showing_failure(Action&& action, Show&& show) {
  try {
    action();
    return true;
  } catch (const value_error& e) {
    show(e.what());
  } catch (const std::system_error& e) {
    show(e.what());
  }
  return false;
}

}  // namespace tessary
