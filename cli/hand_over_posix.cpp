// The hand-over on POSIX: the desktop program replaces this process (execv).
#include "cli/hand_over.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>

#include "tessary/tessary.h"

namespace tessary::cli {

std::filesystem::path own_program_file() {
  const std::filesystem::path self = "/proc/self/exe";
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink(self, error);
  if (error) throw_os_error(error.value(), self);
  return program;
}

void open_desktop_window(const std::filesystem::path& desktop_program) {
  std::string window = desktop_program.string();

  // Whatever is still buffered would be lost with the process image.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  char* const argv[] = {window.data(), nullptr};
  ::execv(window.c_str(), argv);
  throw_os_error(errno, window);
}

}  // namespace tessary::cli
