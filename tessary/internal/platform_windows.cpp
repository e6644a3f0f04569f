// The platform seam on Windows: every path through the wide (UTF-16) calls, errors in the system's
// own words.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "tessary/errors.h"
#include "tessary/internal/platform.h"

namespace tessary::platform {

namespace fs = std::filesystem;

namespace {

std::wstring wide_of(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string utf8_of(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

// `absolute` as the file calls take it at any length: from MAX_PATH characters on, with the "\\?\"
// prefix ("\\?\UNC\" for a network path), which lifts that limit whether or not the system lets
// long paths through without it. The prefix turns off the system's rewriting of the path, which
// absolute_path has done already (dot components removed, only backslashes). Shorter paths go as
// they are, to keep the system's usual handling of device names and trailing dots.
std::wstring long_form(const fs::path& absolute) {
  const std::wstring& name = absolute.native();
  if (name.size() < MAX_PATH || name.starts_with(L"\\\\?\\") || name.starts_with(L"\\\\.\\"))
    return name;
  if (name.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + name.substr(2);
  if (name.size() >= 3 && name[1] == L':' && name[2] == L'\\') return L"\\\\?\\" + name;
  return name;  // relative to a drive's current directory: not one of absolute_path's
}

[[noreturn]] void throw_last_error(const fs::path& path) {
  throw_os_error(static_cast<int>(GetLastError()), path);
}

// The path GetFinalPathNameByHandleW gives for an open file, without its "\\?\" prefix; `opened`,
// the path it was opened by, when the system cannot name it (some network and virtual drives).
// Saving stays safe then too: a new file is never created where any file exists already.
fs::path final_path(HANDLE file, const fs::path& opened) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return opened;
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(length);
  }
  std::wstring_view name = buffer;
  if (name.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + std::wstring(name.substr(8));
  if (name.starts_with(L"\\\\?\\")) return std::wstring(name.substr(4));
  return std::wstring(name);
}

bool is_missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
}

class WindowsCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }

  // "The system cannot find the file specified." and the like, without the final line break.
  std::string message(int code) const override {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0) return "Error " + std::to_string(static_cast<unsigned long>(code)) + ".";
    std::wstring_view message(text, length);
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
      message.remove_suffix(1);
    std::string utf8 = utf8_of(message);
    LocalFree(text);
    return utf8;
  }
};

}  // namespace

fs::path path_of(std::string_view text) { return fs::path(wide_of(text)); }

std::string text_of(const fs::path& path) { return utf8_of(path.native()); }

fs::path absolute_path(const fs::path& path) {
  const wchar_t* name = path.empty() ? L"." : path.c_str();
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(name, static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) throw_last_error(path);
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length);
  }
}

fs::path resolved_path(const fs::path& absolute) {
  // The longest part that exists is opened (following links) and named by the system; the rest is
  // appended as written.
  fs::path existing = absolute;
  std::vector<fs::path> missing;
  for (;;) {
    HANDLE file = CreateFileW(long_form(existing).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      fs::path resolved = final_path(file, existing);
      CloseHandle(file);
      for (auto part = missing.rbegin(); part != missing.rend(); ++part) resolved /= *part;
      return resolved;
    }
    const DWORD error = GetLastError();
    if (!is_missing(error)) throw_os_error(static_cast<int>(error), absolute);
    if (!existing.has_relative_path()) return absolute;  // not even the drive is there
    missing.push_back(existing.filename());
    existing = existing.parent_path();
  }
}

bool same_path(const fs::path& a, const fs::path& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool is_link(const fs::path& absolute) {
  const DWORD attributes = GetFileAttributesW(long_form(absolute).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

FileHandle open_for_reading(const fs::path& path) {
  HANDLE file = CreateFileW(long_form(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw_last_error(path);
  return file;
}

FileHandle standard_input() { return GetStdHandle(STD_INPUT_HANDLE); }

std::optional<std::uint64_t> regular_file_size(FileHandle file) {
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t read_some(FileHandle file, void* data, std::size_t size, const fs::path& path) {
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, INT_MAX));
  if (!ReadFile(file, data, wanted, &got, nullptr)) {
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;  // the writing end of a pipe has closed
    throw_last_error(path);
  }
  return got;
}

bool something_at(const fs::path& absolute) {
  if (GetFileAttributesW(long_form(absolute).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  // An entry the folder lists but that cannot be looked at is something too: Wine shows a link of
  // its host whose destination is missing that way. (Wildcards would match other names.)
  const std::wstring name = absolute.filename().native();
  if (name.find_first_of(L"*?") != std::wstring::npos) return false;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(long_form(absolute).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  return true;
}

int file_exists_error() { return ERROR_FILE_EXISTS; }

// Windows has no unnamed files: the new file is written under a temporary name and then moved.
std::optional<FileHandle> create_unnamed(const fs::path&) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return std::nullopt;
}

bool unnamed_refused(int error) { return error == ERROR_NOT_SUPPORTED; }

std::optional<FileHandle> create_temporary(const fs::path& absolute) {
  // CREATE_NEW fails when anything is at the name, a reparse point included, whose target is then
  // never reached.
  HANDLE file =
      CreateFileW(long_form(absolute).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  return file;
}

int sync_file(FileHandle file) { return FlushFileBuffers(file) ? 0 : -1; }

int link_unnamed(FileHandle, const fs::path&) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return -1;
}

int rename_new(const fs::path& from, const fs::path& target) {
  const std::wstring source = long_form(from);
  if (!SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL)) return -1;
  // Without MOVEFILE_REPLACE_EXISTING the move fails where anything is at the target.
  if (MoveFileExW(source.c_str(), long_form(target).c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  if (GetLastError() == ERROR_ALREADY_EXISTS) SetLastError(ERROR_FILE_EXISTS);  // as CREATE_NEW
  return -1;
}

bool links_refused(int) { return false; }

std::optional<FileIdentity> reserve_name(const fs::path&) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return std::nullopt;
}

int move_into_reserved(const fs::path&, const fs::path&, const FileIdentity&) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return -1;
}

void remove_reserved(const fs::path&, const FileIdentity&) noexcept {}

int sync_folder(const fs::path&) { return 0; }

std::ptrdiff_t write_some(FileHandle file, const void* data, std::size_t size) {
  DWORD written = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, INT_MAX));
  if (!WriteFile(file, data, wanted, &written, nullptr)) return -1;
  return written;
}

int close_file(FileHandle file) { return CloseHandle(file) ? 0 : -1; }

namespace {

// A synchronous handle reads and writes at the offset an OVERLAPPED names, then leaves its file
// position after the bytes transferred.
OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & 0xffffffffu);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

}  // namespace

std::ptrdiff_t write_at(FileHandle file, const void* data, std::size_t size, std::uint64_t offset) {
  DWORD written = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, INT_MAX));
  OVERLAPPED position = at_offset(offset);
  if (!WriteFile(file, data, wanted, &written, &position)) return -1;
  return written;
}

std::ptrdiff_t read_at(FileHandle file, void* data, std::size_t size, std::uint64_t offset) {
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, INT_MAX));
  OVERLAPPED position = at_offset(offset);
  if (!ReadFile(file, data, wanted, &got, &position))
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return got;
}

void remove_file(const fs::path& path) noexcept {
  try {
    DeleteFileW(long_form(path).c_str());
  } catch (const std::bad_alloc&) {
    DeleteFileW(path.c_str());  // no memory left for the long form: the plain path still may do
  }
}

int last_error() { return static_cast<int>(GetLastError()); }

bool interrupted() { return false; }

int no_progress_error() { return ERROR_WRITE_FAULT; }

const std::error_category& os_category() {
  static const WindowsCategory category;
  return category;
}

std::uint64_t random_seed() {
  std::uint64_t seed = 0;
  if (BCryptGenRandom(nullptr, reinterpret_cast<unsigned char*>(&seed), sizeof seed,
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0)
    return seed;
  std::random_device device;
  return (std::uint64_t{device()} << 32) ^ device();
}

void* allocate_pages(std::size_t bytes) {
  void* block = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void free_pages(void* block, std::size_t) noexcept { VirtualFree(block, 0, MEM_RELEASE); }

// A reservation is released only whole: the tail stays until the block is freed.
void release_pages(void*, std::size_t, std::size_t) noexcept {}

// Pages are given back with their reservation only, as above.
void discard_pages(void*, std::size_t) noexcept {}

void* resize_pages(void* block, std::size_t old_bytes, std::size_t new_bytes) {
  if (new_bytes <= old_bytes) return block;  // the tail stays reserved until the block is freed
  void* bigger = allocate_pages(new_bytes);
  std::memcpy(bigger, block, old_bytes);
  free_pages(block, old_bytes);
  return bigger;
}

}  // namespace tessary::platform
