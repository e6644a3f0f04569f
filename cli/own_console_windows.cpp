#include "cli/own_console.h"

#include <windows.h>

#include <string_view>

namespace tessary::cli {

namespace {

// Wine runs a console program started from a terminal of its host as the only process of its
// console, the shell being none of Wine's; that terminal stays open after the program.
bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

bool alone_on_console() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1 && !under_wine();
}

void wait_before_closing_console() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!alone_on_console() || !GetConsoleMode(input, &mode)) return;
  constexpr std::wstring_view prompt = L"\nPress Enter to close this window.";
  DWORD written = 0;
  WriteConsoleW(GetStdHandle(STD_ERROR_HANDLE), prompt.data(), static_cast<DWORD>(prompt.size()),
                &written, nullptr);
  FlushConsoleInputBuffer(input);
  SetConsoleMode(input, ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  wchar_t line[16];
  DWORD read = 0;
  ReadConsoleW(input, line, 16, &read, nullptr);
}

}  // namespace tessary::cli
