// What differs between operating systems, in one place: paths and their texts, the file calls of
// reading and saving, the system's error texts, random seeds and the memory of big blocks. Each
// system has its own implementation behind this header: platform_posix.cpp and
// platform_windows.cpp.
//
// Paths cross this boundary as std::filesystem::path in the system's own form (bytes on POSIX,
// UTF-16 on Windows); every text the program handles is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tessary::platform {

// The path named by the UTF-8 text `text`, and the UTF-8 text of `path` as messages show it.
std::filesystem::path path_of(std::string_view text);
std::string text_of(const std::filesystem::path& path);

// `path` made absolute against the current directory, links not followed (an empty path names
// the current directory). On Windows the system also removes dot components, as every file call
// there does. Failures are operating-system errors naming `path`.
std::filesystem::path absolute_path(const std::filesystem::path& path);

// `absolute` with links followed and dot components removed as far as it exists; the part that
// does not exist is kept as written. A link that leads to no path but opens all the same (on
// Linux, a pipe or socket of /proc/PID/fd, as behind /dev/stdin) is kept as the last component.
// Failures are operating-system errors naming `absolute`.
std::filesystem::path resolved_path(const std::filesystem::path& absolute);

// Whether two resolved paths name the same file by the system's rule for paths: exactly the same
// on POSIX, letter case ignored on Windows.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the last component of `absolute` is a link, also one whose destination does not exist:
// a symbolic link on POSIX, any reparse point (symbolic link, junction, mount point) on Windows.
// False when nothing is there or it cannot be looked at.
bool is_link(const std::filesystem::path& absolute);

// An open file of the system: a file descriptor on POSIX, a HANDLE on Windows.
#ifdef _WIN32
using FileHandle = void*;
#else
using FileHandle = int;
#endif

// Opens `path` for reading only. On Windows others may go on reading, writing or deleting the
// file meanwhile, so that a file held open by another program can still be inspected. Failures
// are operating-system errors naming `path`.
FileHandle open_for_reading(const std::filesystem::path& path);

// The process's standard input, open already and not to be closed: descriptor 0 on POSIX, the
// standard input handle on Windows, which read_some reads with ReadFile, so in binary mode (the C
// runtime's text mode, which would turn CR LF into LF and end at Ctrl+Z, is never involved).
FileHandle standard_input();

// The size of the open file when it is a regular file.
std::optional<std::uint64_t> regular_file_size(FileHandle file);

// Reads at most `size` bytes into `data` and returns how many were read, 0 at the end of the
// file; an interrupted call is repeated. Failures are operating-system errors naming `path`.
std::size_t read_some(FileHandle file, void* data, std::size_t size,
                      const std::filesystem::path& path);

// Whether anything at all is at `absolute`, a link (also a dangling one) or a folder included,
// and the system's file-exists error that an output found there is refused with.
bool something_at(const std::filesystem::path& absolute);
int file_exists_error();

// A new file is written where no one sees it and only then given its name, so that no one ever
// finds it under that name incomplete, whatever ends the process. All of these calls are those
// of the system: a failure is -1 or std::nullopt, its reason in last_error().
//
// create_unnamed: a file for reading and writing in `folder` that has no name (O_TMPFILE on
// Linux), and that the system deletes when it is closed unnamed, however the process ends; an
// interrupted call is repeated. unnamed_refused(error) tells a file system that has no such files
// (and every system but Linux, and Linux without /proc) from a failure that a named file would
// meet as well.
std::optional<FileHandle> create_unnamed(const std::filesystem::path& folder);
bool unnamed_refused(int error);

// create_temporary: the file `absolute`, hidden (a name starting with a dot, and on Windows the
// hidden attribute), for reading and writing, only if nothing at all is there yet (the system's
// file-exists error otherwise), never through a link at the last component; an interrupted call
// is repeated.
std::optional<FileHandle> create_temporary(const std::filesystem::path& absolute);

// sync_file: the file's data on the disk (fdatasync(2), FlushFileBuffers) before it is named.
int sync_file(FileHandle file);

// link_unnamed: the name `target` given to a file of create_unnamed; fails with the system's
// file-exists error when anything is at `target`, and never follows a link there.
int link_unnamed(FileHandle file, const std::filesystem::path& target);

// rename_new: the closed temporary file `from` renamed to `target` in the same folder, never
// replacing anything there (the system's file-exists error instead), the hidden attribute of
// Windows removed first; on Windows the move is written through to the disk before it returns.
int rename_new(const std::filesystem::path& from, const std::filesystem::path& target);

// Where a file system moves no file to a new name without replacing what is there (no
// RENAME_NOREPLACE and no hard links: FAT and exFAT through FUSE), a closed temporary file is
// moved onto a name reserved for it an instant before. links_refused(error) tells rename_new's
// failure on such a file system from any other. reserve_name: an empty file made at `target` only
// if nothing at all is there yet (the system's file-exists error otherwise), never through a link,
// and closed; what identifies it. move_into_reserved: `from` renamed onto `target` if `target` is
// still the file `reserved` (the system's file-exists error otherwise), which is the only file it
// can replace. remove_reserved: `target` deleted if it is still that file. None of these is
// needed on Windows, whose moves never replace.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
bool links_refused(int error);
std::optional<FileIdentity> reserve_name(const std::filesystem::path& target);
int move_into_reserved(const std::filesystem::path& from, const std::filesystem::path& target,
                       const FileIdentity& reserved);
void remove_reserved(const std::filesystem::path& target, const FileIdentity& reserved) noexcept;

// sync_folder: the entries of `folder` on the disk (fsync(2) of the folder), so that a name just
// given survives a power loss; nothing to do on Windows, whose move was written through. Where
// the folder cannot be read or synchronised (a folder the user may write but not list, a file
// system without it) nothing more can be done and 0 is returned.
int sync_folder(const std::filesystem::path& folder);

// write(2) and close(2) for a file of create_unnamed or create_temporary: the bytes written, or -1
// for a write; 0, or -1 for a close; the reason of a -1 is last_error().
std::ptrdiff_t write_some(FileHandle file, const void* data, std::size_t size);
int close_file(FileHandle file);

// pwrite(2) and pread(2) for a file of create_unnamed or create_temporary, at `offset` from its
// start: the bytes written or read (0 at the end of the file), or -1 with the reason in
// last_error(). On Windows they also move the file's position, so write_some must not follow them
// on the same file.
std::ptrdiff_t write_at(FileHandle file, const void* data, std::size_t size, std::uint64_t offset);
std::ptrdiff_t read_at(FileHandle file, void* data, std::size_t size, std::uint64_t offset);

// Deletes the file at `path`; a failure is ignored (there is nothing left to report it to).
void remove_file(const std::filesystem::path& path) noexcept;

// The reason of the last failed call: errno on POSIX, GetLastError() on Windows.
int last_error();

// Whether the last failed call was only interrupted, by a signal, and is to be made again.
bool interrupted();

// The reason given for a write or read that made no progress and named none.
int no_progress_error();

// Calls `call` until it returns a value other than -1 or fails for another reason than an
// interruption; returns its last value.
template <class Call>
auto retry_interrupted(Call&& call) {
  for (;;) {
    auto result = call();
    if (result != -1 || !interrupted()) return result;
  }
}

// The category of the system's error codes: std::generic_category() for errno values on POSIX,
// the system's message table (FormatMessageW) on Windows.
const std::error_category& os_category();

// 64 bits from the system's random source (getrandom on Linux, the system's generator on
// Windows); std::random_device where that call is missing or fails.
std::uint64_t random_seed();

// The huge pages that big blocks are laid out in, where the system has them.
inline constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

// Memory for a big block (tessary/internal/buffer.h): at least `bytes` bytes, taken straight from
// the system, untouched until used; std::bad_alloc when none is left. free_pages takes the same
// size back.
void* allocate_pages(std::size_t bytes);
void free_pages(void* block, std::size_t bytes) noexcept;
// A block of allocate_pages made `new_bytes` long, its first bytes kept: moved by the system
// without copying where it can, so that growing a big block never holds it twice.
void* resize_pages(void* block, std::size_t old_bytes, std::size_t new_bytes);
// Gives the pages of a block of allocate_pages beyond its first `kept_bytes` back to the system
// where it allows that; the block is `kept_bytes` long afterwards (for free_pages and
// resize_pages). Its first `kept_bytes` bytes stay as they were.
void release_pages(void* block, std::size_t bytes, std::size_t kept_bytes) noexcept;
// Tells the system that the `bytes` bytes at `start`, whole pages inside a block of
// allocate_pages, are of no more use: it may take their memory back, and they read as undefined
// until written again (as zeros on POSIX; Windows keeps them for now).
void discard_pages(void* start, std::size_t bytes) noexcept;

}  // namespace tessary::platform
