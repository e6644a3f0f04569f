// The desktop program on Windows, tessary-gui.exe [FILE]: the arguments as the system holds them
// (UTF-16, wmain), made UTF-8, so that Explorer's "Open with" can pass any file's name.
#include <filesystem>
#include <string>
#include <vector>

#include "gui/launch.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::u8string text = std::filesystem::path(argv[i]).u8string();
    args.emplace_back(text.begin(), text.end());
  }
  return tessary::gui_main(args);
}
