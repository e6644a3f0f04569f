// tessary-show-resources PROGRAM.exe: prints what Windows reads from a program's resources, one
// "name: value" line each: the version information's texts and numbers, the icon's sizes and the
// manifest's settings. The installer's checks compare these lines with what the build put in.
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string utf8_of(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

// The version information through the system's own calls (those of a file's Properties).
bool print_version(const wchar_t* program) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program, &ignored);
  if (size == 0) return false;
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(program, 0, size, data.data())) return false;
  for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileVersion", L"FileDescription",
                              L"LegalCopyright", L"CompanyName", L"OriginalFilename"}) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    wchar_t* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) &&
        length > 0)
      std::printf("%s: %s\n", utf8_of(name).c_str(), utf8_of({value, length - 1}).c_str());
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed)
    std::printf("FixedFileVersion: %u.%u.%u.%u\n", unsigned{HIWORD(fixed->dwFileVersionMS)},
                unsigned{LOWORD(fixed->dwFileVersionMS)}, unsigned{HIWORD(fixed->dwFileVersionLS)},
                unsigned{LOWORD(fixed->dwFileVersionLS)});
  return true;
}

// The bytes of the first resource of `type` with the id or name `name`.
std::string_view resource(HMODULE module, const wchar_t* type, const wchar_t* name) {
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  if (loaded == nullptr) return {};
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found)};
}

// The icon group's sizes: a 6-byte header, then a 14-byte entry per image (width first, 0 for
// 256).
void print_icon(HMODULE module) {
  const std::string_view group = resource(module, RT_GROUP_ICON, L"IDI_ICON1");
  if (group.size() < 6) return;
  std::string sizes;
  for (std::size_t entry = 6; entry + 14 <= group.size(); entry += 14) {
    const unsigned width = static_cast<unsigned char>(group[entry]);
    sizes += (sizes.empty() ? "" : " ") + std::to_string(width == 0 ? 256 : width);
  }
  std::printf("Icon: %s\n", sizes.c_str());
}

// The manifest's settings the programs declare, each as present or not.
void print_manifest(HMODULE module) {
  const std::string_view manifest =
      resource(module, RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
  if (manifest.empty()) return;
  const std::pair<const char*, const char*> settings[] = {
      {"longPathAware", ">true</longPathAware>"},
      {"dpiAwareness", ">PerMonitorV2</dpiAwareness>"},
      {"supportedOS Windows 10/11", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
      {"Common-Controls 6", "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""},
      {"asInvoker", "level=\"asInvoker\""}};
  for (const auto& [name, text] : settings)
    if (manifest.find(text) != std::string_view::npos) std::printf("Manifest: %s\n", name);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: tessary-show-resources PROGRAM.exe\n", stderr);
    return 2;
  }
  if (!print_version(argv[1])) {
    std::fputs("tessary-show-resources: no version information\n", stderr);
    return 1;
  }
  HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) {
    std::fputs("tessary-show-resources: cannot open the program's resources\n", stderr);
    return 1;
  }
  print_icon(module);
  print_manifest(module);
  FreeLibrary(module);
  return 0;
}
