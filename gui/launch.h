// Opening the desktop window.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessary {

// Builds the window with the platform's dialogs, shows it and runs the event loop until the window
// is closed; then returns the loop's status, 0. Starts from the same defaults every time; given a
// `file` (UTF-8), puts it in the path field and analyses it at once, as a dropped file is. When no
// display can be opened, prints one line "Error: no display could be opened (platform \"NAME\":
// REASON)" on standard error and ends the process with status 2.
int launch_gui(const std::optional<std::string>& file = std::nullopt);

// The file a desktop program's arguments (after the program's name, UTF-8) name: nothing for no
// arguments or one empty one, else the one argument as it is, whatever it looks like (a desktop
// launcher or Explorer's "Open with" passes one path). Throws value_error "usage: tessary-gui
// [FILE]" for more than one.
std::optional<std::string> file_argument(const std::vector<std::string>& args);

// The desktop entry: opens the window with launch_gui and the file its arguments name, if any.
// With more than one argument it prints the usage line on standard error and returns 2 without
// opening the window.
int gui_main(const std::vector<std::string>& args);

}  // namespace tessary
