// The command-line run: options, inspection, optional export, report and exit status.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tessary::cli {

// Runs the program on `args` (without the program name) and returns its exit status.
// Options refused by the parser: the usage line and one error line on `err`, status 2.
// -h/--help and --version print on `out`, status 0. With --gui or without an input path, the
// desktop program replaces the process (open_desktop_window, status 0 once the window closes);
// where it is not installed, the usage line and a line saying so on `err`, status 2; when it
// cannot be started, one "Error: " line on `err` and status 2. An --out of "-" (standard output,
// which carries the report) is refused with one "Error: " line before any file is touched,
// status 2. Otherwise inspects
// the input and, with a non-empty --out, exports it; prints the report (with the export summary
// under "export") and a line break on `out` and returns 0 for a valid table, 2 otherwise.
// A value_error or std::system_error from inspection or export prints "Error: " and its message
// on `err`, nothing on `out`, status 2; other exceptions pass through.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Terminate handler of the program: a failure of any other kind (out of memory, say) ends the
// process with a diagnostic on standard error and status 1.
[[noreturn]] void end_unexpected_failure() noexcept;

}  // namespace tessary::cli
