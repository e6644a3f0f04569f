// Opening the desktop window.
#pragma once

namespace tessary {

// Builds the window with the platform's dialogs, shows it and runs the event loop until the window
// is closed; then returns the loop's status, 0. Starts from the same defaults every time. When no
// display can be opened, prints one line "Error: no display could be opened (platform \"NAME\":
// REASON)" on standard error and ends the process with status 2.
int launch_gui();

// The desktop entry: takes no arguments and opens the window with launch_gui.
int gui_main();

}  // namespace tessary
