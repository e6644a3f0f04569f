// The desktop program, tessary-gui: the window alone. The command line hands over to it.
#include "gui/launch.h"

namespace tessary {

int gui_main() { return launch_gui(); }

}  // namespace tessary

int main() { return tessary::gui_main(); }
