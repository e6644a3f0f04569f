/*
 * Finds the desktop program installed beside a given program file.
 */
#include "cli/hand_over.h"

namespace tessary::cli {

std::filesystem::path desktop_program(const std::filesystem::path& program) {
  std::filesystem::path window = program.parent_path() / DESKTOP_PROGRAM;
  // Appends with no separator: tessary.exe gives tessary-gui.exe.
  window += program.extension();
  return window;
}

}  // namespace tessary::cli
