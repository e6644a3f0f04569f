// The hand-over on Windows, which cannot replace a running process: the desktop program is started
// with no arguments and waited for, and this process ends with its status.
#include "cli/hand_over.h"
#include "cli/own_console.h"
#include "tessary/tessary.h"

// After the library's headers: its macros (SEVERITY_ERROR among them) would clash with their names.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace tessary::cli {

std::filesystem::path own_program_file() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) throw_os_error(static_cast<int>(GetLastError()), "tessary");
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    name.resize(2 * name.size());
  }
}

void open_desktop_window(const std::filesystem::path& window) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);

  std::wstring command_line = L"\"" + window.native() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(window.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process))
    throw_os_error(static_cast<int>(GetLastError()), window);
  // A console opened for this process alone (a double-click on tessary.exe) has nothing more to
  // show: it closes now rather than behind the window.
  if (alone_on_console()) FreeConsole();
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  std::exit(static_cast<int>(status));
}

}  // namespace tessary::cli
