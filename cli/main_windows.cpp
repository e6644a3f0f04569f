// The program's entry on Windows: the arguments as the system holds them (UTF-16, wmain) made
// UTF-8, and the run's output written as the same bytes as on Linux (UTF-8, LF line ends), each
// stream in one piece; to a console as its own UTF-16 text, so that every character shows. A
// console the system opened for this program alone stays open until the user presses Enter.
#include "cli/own_console.h"
#include "cli/run.h"
#include "tessary/tessary.h"

// After the library's headers: its macros (SEVERITY_ERROR among them) would clash with their names.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// UTF-16 and UTF-8 texts through the standard library's conversions of paths (the library's own
// texts are UTF-8, the system's UTF-16).
std::string utf8_of(const wchar_t* wide) {
  const std::u8string text = std::filesystem::path(wide).u8string();
  return std::string(text.begin(), text.end());
}

std::wstring wide_of(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end())).native();
}

// Writes all of `text` to the standard handle `which`; false when the system refused.
bool write_all(DWORD which, std::string_view text) {
  if (text.empty()) return true;
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = wide_of(text);
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  }
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
      return false;
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // What goes through the C library (the terminate handler's diagnostic) keeps its LF too.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::set_terminate(tessary::cli::end_unexpected_failure);

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(utf8_of(argv[i]));
  std::ostringstream out;
  std::ostringstream err;
  int status = tessary::cli::run(args, out, err);
  if (!write_all(STD_OUTPUT_HANDLE, out.view())) {
    // Reported like every failure of the system: "Error: standard output: system text".
    try {
      tessary::throw_os_error(static_cast<int>(GetLastError()), "standard output");
    } catch (const std::system_error& e) {
      err << "Error: " << e.what() << "\n";
    }
    status = 2;
  }
  // Started from Explorer with no file, where no window is installed beside it (the command line
  // alone): the error is followed by how the program is meant to be used.
  if (args.empty() && status != 0 && tessary::cli::alone_on_console())
    err << "tessary.exe is the command line: open a Command Prompt or PowerShell and run\n"
           "tessary.exe FILE.csv (tessary.exe --help lists every option).\n";
  write_all(STD_ERROR_HANDLE, err.view());
  // A console of the program's own would close with the report or the error in it unread.
  tessary::cli::wait_before_closing_console();
  return status;
}
