// The hand-over to the desktop window. The command line never loads the widget toolkit itself
// (linking it would slow down every inspection's start): it replaces its own process with the
// desktop program that is installed beside it.
#pragma once

#include <filesystem>
#include <string_view>

namespace tessary::cli {

inline constexpr std::string_view DESKTOP_PROGRAM = "tessary-gui";

// The desktop program that belongs with the program file `program`: DESKTOP_PROGRAM in the same
// directory, with the program file's own extension (".exe" on Windows).
std::filesystem::path desktop_program(const std::filesystem::path& program);

// The running program's own file. Throws std::system_error when the system cannot tell.
std::filesystem::path own_program_file();

// Flushes the standard streams and replaces the running process with the desktop program `window`
// (desktop_program of own_program_file()), with no arguments and the same environment; the process
// then ends when the window is closed, with status 0. (Windows has no such replacement: there the
// desktop program is started and waited for, and the process ends with its status.) Returns only
// by throwing std::system_error ("PATH: system text") when that program cannot be started.
[[noreturn]] void open_desktop_window(const std::filesystem::path& window);

}  // namespace tessary::cli
