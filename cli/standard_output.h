// The command line's standard output: everything the run prints there is written at the end, in
// one go, and the write is checked like any other, so that a report that could not be printed
// (a full disk, a closed descriptor, a file-size limit) is a failure rather than a silent success
// or a death by signal.
#pragma once

#include <ostream>
#include <string_view>

namespace tessary::cli {

// Writes `text` to standard output, flushes it and closes the descriptor, as careful command-line
// programs do at exit: a failure of any of these is std::system_error, what() "standard output:
// system text" ("standard output: File too large" beyond a file-size limit, whose signal is
// ignored meanwhile). Does nothing for an empty `text`. (POSIX; the Windows entry writes its own.)
void write_standard_output(std::string_view text);

// The exit status once `text`, the run's output, is written: `status`, or 2 after one "Error: "
// line on `err` when it could not be written.
int finish_output(std::string_view text, int status, std::ostream& err);

}  // namespace tessary::cli
