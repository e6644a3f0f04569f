// A console of the program's own on Windows: the one the system opens for a console program
// started from Explorer, a shortcut or "Open with", which closes, with all it shows, as soon as the
// program ends. (A program started from a Command Prompt or PowerShell shares theirs.)
#pragma once

namespace tessary::cli {

// Whether this process is alone on its console, which is then its own.
bool alone_on_console();

// For a console of the program's own that reads from the keyboard: asks on standard error
// for Enter and waits for it, so that what the run wrote there can be read.
void wait_before_closing_console();

}  // namespace tessary::cli
