#include "tessary/internal/new_file.h"

#include <algorithm>
#include <memory>

#include "tessary/errors.h"
#include "tessary/sha256.h"

namespace tessary {
namespace {

// The chunk the content is read back in.
constexpr std::size_t READ_CHUNK = std::size_t{256} << 10;

// Makes `write(data, size, done)` for the rest of `bytes`, `done` bytes in, until every byte is
// written: a short write goes on with the rest, an interrupted one is made again.
template <class Write>
void write_whole(std::string_view bytes, const std::filesystem::path& path, Write&& write) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::ptrdiff_t written = platform::retry_interrupted(
        [&] { return write(bytes.data() + done, bytes.size() - done, done); });
    if (written < 0) throw_os_error(platform::last_error(), path);
    if (written == 0) throw_os_error(platform::no_progress_error(), path);
    done += static_cast<std::size_t>(written);
  }
}

}  // namespace

NewFile::NewFile(const std::filesystem::path& path, const FileCalls& calls)
    : path_(path), calls_(calls) {
  HeldSignals held;  // a signal from here on finds the file armed, or no file at all
  file_ = platform::create_new(path);
  signals_.arm(path_);
}

NewFile::~NewFile() {
  HeldSignals held;
  if (open_) calls_.close(file_);
  if (!kept_) platform::remove_file(path_);
  signals_.disarm();
}

void NewFile::write_all(std::string_view bytes) {
  write_whole(bytes, path_, [&](const char* data, std::size_t size, std::size_t) {
    return calls_.write(file_, data, size);
  });
  size_ += bytes.size();
}

void NewFile::write_at(std::uint64_t offset, std::string_view bytes) {
  write_whole(bytes, path_, [&](const char* data, std::size_t size, std::size_t done) {
    return calls_.write_at(file_, data, size, offset + done);
  });
}

std::string NewFile::sha256_hex() {
  const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(READ_CHUNK, size_));
  const auto buffer = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(chunk, 1));
  Sha256 digest;
  for (std::uint64_t offset = 0; offset < size_;) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, size_ - offset));
    const std::ptrdiff_t got = platform::retry_interrupted(
        [&] { return calls_.read_at(file_, buffer.get(), wanted, offset); });
    if (got < 0) throw_os_error(platform::last_error(), path_);
    if (got == 0) throw_os_error(platform::no_progress_error(), path_);  // shorter than written
    digest.update({buffer.get(), static_cast<std::size_t>(got)});
    offset += static_cast<std::uint64_t>(got);
  }
  return digest.hex();
}

void NewFile::close_and_keep() {
  open_ = false;
  if (calls_.close(file_) != 0) throw_os_error(platform::last_error(), path_);
  signals_.disarm();
  kept_ = true;
}

}  // namespace tessary
