// The desktop program, tessary-gui [FILE]: the window alone. The command line hands over to it.
#include <string>
#include <vector>

#include "gui/launch.h"

int main(int argc, char** argv) {
  // POSIX paths are bytes, and the library takes them as they are.
  return tessary::gui_main(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
