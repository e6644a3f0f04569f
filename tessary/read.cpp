#include "tessary/read.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "tessary/internal/platform.h"

namespace tessary {

std::filesystem::path resolve_path(std::string_view path) {
  return platform::resolved_path(platform::absolute_path(platform::path_of(path)));
}

namespace {

class File {
 public:
  explicit File(platform::FileHandle handle) : handle_(handle) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { platform::close_file(handle_); }
  platform::FileHandle handle() const { return handle_; }

 private:
  platform::FileHandle handle_;
};

// Reads `file` from where it stands until `limit` bytes have been read or it ends; failures name
// `path`.
Bytes read_open_file(platform::FileHandle file, std::size_t limit,
                     const std::filesystem::path& path) {
  // The size only sizes the buffer; the loop below reads to the real end or the limit.
  std::size_t expected = limit;
  if (std::optional<std::uint64_t> size = platform::regular_file_size(file))
    expected = static_cast<std::size_t>(std::min<std::uint64_t>(limit, *size + 1));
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
    std::size_t got = platform::read_some(file, bytes.data() + bytes.size(), room, path);
    if (got == 0) break;
    bytes.resize(bytes.size() + got);
  }
  return bytes;
}

}  // namespace

Bytes read_bounded(const std::filesystem::path& path, std::size_t limit) {
  File file(platform::open_for_reading(path));
  return read_open_file(file.handle(), limit, path);
}

Bytes read_standard_input(std::size_t limit) {
  return read_open_file(platform::standard_input(), limit, platform::path_of(STANDARD_INPUT_NAME));
}

}  // namespace tessary
