#include "tessary/save.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "tessary/errors.h"
#include "tessary/internal/save_calls.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// A newly created file until it is complete: unless kept, it is closed and deleted when this
// goes away, also while an exception passes.
class NewFile {
 public:
  NewFile(int fd, const fs::path& path, const FileCalls& calls)
      : fd_(fd), path_(path), calls_(calls) {}
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (fd_ >= 0) calls_.close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }

  void write_all(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      const ssize_t written = calls_.write(fd_, p, left);
      if (written < 0) {
        if (errno == EINTR) continue;
        throw_os_error(errno, path_);
      }
      if (written == 0) throw_os_error(EIO, path_);  // no progress and no reason given
      p += written;
      left -= static_cast<std::size_t>(written);
    }
  }

  // A close that fails after every byte was written counts as a failed write: the data may not
  // have reached the disk, so the file is deleted and the error passed on.
  void close_and_keep() {
    if (calls_.close(std::exchange(fd_, -1)) != 0) throw_os_error(errno, path_);
    kept_ = true;
  }

 private:
  int fd_;
  const fs::path& path_;
  const FileCalls& calls_;
  bool kept_ = false;
};

fs::path absolute_path(const fs::path& path) {
  std::error_code error;
  fs::path absolute = path.empty() ? fs::current_path(error) : fs::absolute(path, error);
  if (error) throw_os_error(error.value(), path);
  return absolute;
}

fs::path resolved_path(const fs::path& absolute) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(absolute, error);
  if (error) throw_os_error(error.value(), absolute);
  return resolved;
}

}  // namespace

void save_new(std::string_view target, std::string_view bytes,
              const std::vector<fs::path>& protected_paths, const FileCalls& calls) {
  const fs::path absolute = absolute_path(fs::path(target));

  std::error_code ignored;  // a target that cannot be looked at fails below, when it is created
  if (fs::is_symlink(fs::symlink_status(absolute, ignored)))
    throw value_error("Output cannot be a symbolic link.");

  const fs::path resolved = resolved_path(absolute);
  for (const fs::path& path : protected_paths)
    if (resolved_path(absolute_path(path)) == resolved)
      throw value_error("Output cannot replace the source file.");

  int fd;
  do {
    fd = ::open(absolute.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw_os_error(errno, absolute);

  NewFile file(fd, absolute, calls);
  file.write_all(bytes);
  file.close_and_keep();
}

void save_new(std::string_view target, std::string_view bytes,
              const std::vector<fs::path>& protected_paths) {
  save_new(target, bytes, protected_paths, FileCalls{});
}

}  // namespace tessary
