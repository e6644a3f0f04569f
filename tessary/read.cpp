#include "tessary/read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "tessary/errors.h"

namespace tessary {

std::filesystem::path resolve_path(std::string_view path) {
  std::error_code error;
  std::filesystem::path absolute =
      path.empty() ? std::filesystem::current_path(error) : std::filesystem::absolute(path, error);
  if (error) throw_os_error(error.value(), std::filesystem::path(path));
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  if (error) throw_os_error(error.value(), absolute);
  return resolved;
}

namespace {

class File {
 public:
  explicit File(int fd) : fd_(fd) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Bytes read_bounded(const std::filesystem::path& path, std::size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw_os_error(errno, path);
  File file(fd);

  // The size only sizes the buffer; the loop below reads to the real end or the limit.
  struct stat info {};
  std::size_t expected = limit;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    expected = std::min(limit, static_cast<std::size_t>(info.st_size) + 1);
  Bytes bytes(std::max<std::size_t>(expected, 1));
  std::size_t capacity = limit;
  Bytes grown;
  while (bytes.size() < capacity) {
    if (bytes.size() == bytes.capacity()) {  // the file grew or is not a regular file
      grown = Bytes(limit);
      grown.append(bytes.view());
      bytes = std::move(grown);
    }
    std::size_t room = std::min(bytes.capacity(), capacity) - bytes.size();
    ssize_t got = ::read(fd, bytes.data() + bytes.size(), room);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_os_error(errno, path);
    }
    if (got == 0) break;
    bytes.resize(bytes.size() + static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace tessary
