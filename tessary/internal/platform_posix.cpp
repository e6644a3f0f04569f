// The platform seam on Linux and other POSIX systems.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <random>
#include <string>

#include "tessary/errors.h"
#include "tessary/internal/platform.h"

namespace tessary::platform {

namespace fs = std::filesystem;

fs::path path_of(std::string_view text) { return fs::path(text); }

std::string text_of(const fs::path& path) { return path.string(); }

fs::path absolute_path(const fs::path& path) {
  std::error_code error;
  fs::path absolute = path.empty() ? fs::current_path(error) : fs::absolute(path, error);
  if (error) throw_os_error(error.value(), path);
  return absolute;
}

fs::path resolved_path(const fs::path& absolute) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(absolute, error);
  if (!error) return resolved;
  // /dev/stdin, /dev/fd/N and a shell's process substitution lead to a link of /proc/PID/fd that
  // names a pipe or a socket by a pseudo-name such as "pipe:[1234]", which is no path: the stream
  // is reached through the link alone, so the path is resolved up to the link.
  std::error_code ignored;
  if (error == std::errc::no_such_file_or_directory && absolute.has_relative_path() &&
      fs::exists(absolute, ignored))
    return resolved_path(absolute.parent_path()) / absolute.filename();
  throw_os_error(error.value(), absolute);
}

bool same_path(const fs::path& a, const fs::path& b) { return a == b; }

bool is_link(const fs::path& absolute) {
  std::error_code ignored;
  return fs::is_symlink(fs::symlink_status(absolute, ignored));
}

FileHandle open_for_reading(const fs::path& path) {
  const int fd = retry_interrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) throw_os_error(errno, path);
  return fd;
}

FileHandle standard_input() { return STDIN_FILENO; }

std::optional<std::uint64_t> regular_file_size(FileHandle file) {
  struct stat info {};
  if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::size_t read_some(FileHandle file, void* data, std::size_t size, const fs::path& path) {
  const ssize_t got = retry_interrupted([&] { return ::read(file, data, size); });
  if (got < 0) throw_os_error(errno, path);
  return static_cast<std::size_t>(got);
}

bool something_at(const fs::path& absolute) {
  struct stat info {};
  return ::lstat(absolute.c_str(), &info) == 0;
}

int file_exists_error() { return EEXIST; }

std::optional<FileHandle> create_unnamed(const fs::path& folder) {
#ifdef O_TMPFILE
  // Such a file is named through its entry in /proc (link_unnamed): without /proc, it could not be.
  if (::access("/proc/self/fd", X_OK) != 0) {
    errno = EOPNOTSUPP;
    return std::nullopt;
  }
  const int fd = retry_interrupted(
      [&] { return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666); });
  if (fd < 0) return std::nullopt;
  return fd;
#else
  (void)folder;
  errno = EOPNOTSUPP;
  return std::nullopt;
#endif
}

bool unnamed_refused(int error) {
  // EISDIR: a kernel older than unnamed files takes the flag for O_DIRECTORY alone.
  return error == EOPNOTSUPP || error == ENOTSUP || error == EISDIR || error == EINVAL ||
         error == ENOSYS;
}

std::optional<FileHandle> create_temporary(const fs::path& absolute) {
  const int fd = retry_interrupted([&] {
    return ::open(absolute.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  });
  if (fd < 0) return std::nullopt;
  return fd;
}

int sync_file(FileHandle file) {
#if defined(__linux__)
  return retry_interrupted([&] { return ::fdatasync(file); });
#else
  return retry_interrupted([&] { return ::fsync(file); });
#endif
}

int link_unnamed(FileHandle file, const fs::path& target) {
#if defined(__linux__)
  // Through the file's entry in /proc, which any user may link (AT_EMPTY_PATH needs a privilege
  // most users lack).
  const std::string entry = "/proc/self/fd/" + std::to_string(file);
  return ::linkat(AT_FDCWD, entry.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW);
#else
  (void)file;
  (void)target;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

int rename_new(const fs::path& from, const fs::path& target) {
#if defined(__linux__)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
#endif
  // A second name, which fails where anything is, then the first one removed.
  if (::link(from.c_str(), target.c_str()) != 0) return -1;
  ::unlink(from.c_str());
  return 0;
}

bool links_refused(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS;
}

namespace {

// Whether `path`, not followed if a link, is the file `identity` names.
bool is_file(const fs::path& path, const FileIdentity& identity) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         static_cast<std::uint64_t>(info.st_dev) == identity.device &&
         static_cast<std::uint64_t>(info.st_ino) == identity.inode;
}

}  // namespace

std::optional<FileIdentity> reserve_name(const fs::path& target) {
  const int fd = retry_interrupted([&] {
    return ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  });
  if (fd < 0) return std::nullopt;
  struct stat info {};
  const int got = ::fstat(fd, &info);
  const int error = errno;
  // Closed before the move: some FUSE file systems keep a file replaced while open under a
  // hidden name of their own until it is closed.
  ::close(fd);
  const FileIdentity identity{static_cast<std::uint64_t>(info.st_dev),
                              static_cast<std::uint64_t>(info.st_ino)};
  if (got != 0) {
    remove_reserved(target, identity);
    errno = error;
    return std::nullopt;
  }
  return identity;
}

int move_into_reserved(const fs::path& from, const fs::path& target, const FileIdentity& reserved) {
  if (!is_file(target, reserved)) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), target.c_str());
}

void remove_reserved(const fs::path& target, const FileIdentity& reserved) noexcept {
  if (is_file(target, reserved)) ::unlink(target.c_str());
}

int sync_folder(const fs::path& folder) {
  const int fd =
      retry_interrupted([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return errno == EACCES ? 0 : -1;
  const int synced = retry_interrupted([&] { return ::fsync(fd); });
  const int error = errno;
  ::close(fd);
  if (synced == 0 || error == EINVAL) return 0;
  errno = error;
  return -1;
}

std::ptrdiff_t write_some(FileHandle file, const void* data, std::size_t size) {
  return ::write(file, data, size);
}

int close_file(FileHandle file) { return ::close(file); }

std::ptrdiff_t write_at(FileHandle file, const void* data, std::size_t size, std::uint64_t offset) {
  return ::pwrite(file, data, size, static_cast<off_t>(offset));
}

std::ptrdiff_t read_at(FileHandle file, void* data, std::size_t size, std::uint64_t offset) {
  return ::pread(file, data, size, static_cast<off_t>(offset));
}

void remove_file(const fs::path& path) noexcept { ::unlink(path.c_str()); }

int last_error() { return errno; }

bool interrupted() { return errno == EINTR; }

int no_progress_error() { return EIO; }

const std::error_category& os_category() { return std::generic_category(); }

std::uint64_t random_seed() {
#if defined(__linux__)
  std::uint64_t seed = 0;
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed))
    return seed;
#endif
  std::random_device device;
  return (std::uint64_t{device()} << 32) ^ device();
}

namespace {

std::size_t mapped_size(std::size_t bytes) { return (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1); }

}  // namespace

void* allocate_pages(std::size_t bytes) {
  // Mapped on a huge-page boundary: a block that starts mid-page would fault its first and last
  // megabytes in 4 KiB pages.
  const std::size_t size = mapped_size(bytes);
  void* mapping =
      mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  char* start = static_cast<char*>(mapping);
  char* block = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + HUGE_PAGE - 1) &
                                        ~(HUGE_PAGE - 1));
  if (block != start) munmap(start, static_cast<std::size_t>(block - start));
  char* tail = block + size;
  if (tail != start + size + HUGE_PAGE)
    munmap(tail, static_cast<std::size_t>(start + size + HUGE_PAGE - tail));
  madvise(block, size, MADV_HUGEPAGE);  // advice only: without huge pages it still works
  return block;
}

void free_pages(void* block, std::size_t bytes) noexcept { munmap(block, mapped_size(bytes)); }

void release_pages(void* block, std::size_t bytes, std::size_t kept_bytes) noexcept {
  // Whole huge pages are unmapped; the used one's tail is returned in small pages.
  char* const start = static_cast<char*>(block);
  const std::size_t mapped = mapped_size(bytes);
  const std::size_t kept = mapped_size(kept_bytes);
  if (kept < mapped) munmap(start + kept, mapped - kept);
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t used = (kept_bytes + page - 1) & ~(page - 1);
  if (used < kept) madvise(start + used, kept - used, MADV_DONTNEED);
}

void discard_pages(void* start, std::size_t bytes) noexcept {
  madvise(start, bytes, MADV_DONTNEED);
}

void* resize_pages(void* block, std::size_t old_bytes, std::size_t new_bytes) {
  const std::size_t old_size = mapped_size(old_bytes);
  const std::size_t new_size = mapped_size(new_bytes);
  if (old_size == new_size) return block;
  void* moved = mremap(block, old_size, new_size, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) throw std::bad_alloc();
  return moved;
}

}  // namespace tessary::platform
