#include "tessary/internal/new_file.h"

#include <algorithm>
#include <memory>

#include "tessary/errors.h"
#include "tessary/sha256.h"

namespace tessary {
namespace {

// The chunk the content is read back in.
constexpr std::size_t READ_CHUNK = std::size_t{256} << 10;

// How many random temporary names are tried before the file-exists error is given up on.
constexpr int TEMPORARY_ATTEMPTS = 16;

// A hidden name of its own for a file being written: ".tessary-" and 16 random hex digits.
std::string temporary_name() {
  std::string name = ".tessary-0000000000000000.tmp";
  std::uint64_t bits = platform::random_seed();
  for (std::size_t i = 9; i < 25; ++i, bits >>= 4) name[i] = "0123456789abcdef"[bits & 15];
  return name;
}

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

NewFile::NewFile(const std::filesystem::path& target, const FileCalls& calls)
    : target_(target), calls_(calls) {
  const std::filesystem::path folder = target.parent_path();
  if (const auto unnamed = calls_.create_unnamed(folder)) {
    file_ = *unnamed;
    return;
  }
  if (const int error = platform::last_error(); !platform::unnamed_refused(error))
    throw_os_error(error, target_);

  HeldSignals held;  // a signal from here on finds the file armed, or no file at all
  for (int attempt = 1;; ++attempt) {
    std::filesystem::path temporary = folder / temporary_name();
    if (const auto file = platform::create_temporary(temporary)) {
      file_ = *file;
      temporary_ = std::move(temporary);
      break;
    }
    const int error = platform::last_error();
    if (error != platform::file_exists_error() || attempt == TEMPORARY_ATTEMPTS)
      throw_os_error(error, target_);
  }
  signals_.arm(temporary_);
}

NewFile::~NewFile() {
  HeldSignals held;
  if (open_) calls_.close(file_);
  if (!completed_) {
    if (named_) platform::remove_file(target_);
    if (!temporary_.empty()) platform::remove_file(temporary_);
  }
  signals_.disarm();
}

void NewFile::write_all(std::string_view bytes) {
  write_whole(bytes, target_, [&](const char* data, std::size_t size, std::size_t) {
    return calls_.write(file_, data, size);
  });
  size_ += bytes.size();
}

void NewFile::write_at(std::uint64_t offset, std::string_view bytes) {
  write_whole(bytes, target_, [&](const char* data, std::size_t size, std::size_t done) {
    return calls_.write_at(file_, data, size, offset + done);
  });
}

std::string NewFile::sha256_hex() {
  int error = 0;
  if (const auto digest = sha256_hex_of(file_, error)) return *digest;
  // FAT through FUSE (fusefat) fails to read a file back through the handle that wrote it, but
  // not through a second one.
  if (temporary_.empty()) throw_os_error(error, target_);
  const platform::FileHandle second = platform::open_for_reading(temporary_);
  const auto digest = sha256_hex_of(second, error);
  platform::close_file(second);
  if (!digest) throw_os_error(error, target_);
  return *digest;
}

std::optional<std::string> NewFile::sha256_hex_of(platform::FileHandle file, int& error) {
  const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(READ_CHUNK, size_));
  const auto buffer = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(chunk, 1));
  Sha256 digest;
  for (std::uint64_t offset = 0; offset < size_;) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, size_ - offset));
    const std::ptrdiff_t got = platform::retry_interrupted(
        [&] { return calls_.read_at(file, buffer.get(), wanted, offset); });
    if (got <= 0) {
      error = got < 0 ? platform::last_error() : platform::no_progress_error();  // 0: shorter
      return std::nullopt;
    }
    digest.update({buffer.get(), static_cast<std::size_t>(got)});
    offset += static_cast<std::uint64_t>(got);
  }
  return digest.hex();
}

void NewFile::complete() {
  if (calls_.sync(file_) != 0) fail();
  if (temporary_.empty()) {
    // An unnamed file is named through its handle, then closed.
    if (calls_.link_unnamed(file_, target_) != 0) fail();
    named_ = true;
    close();
  } else {
    // A temporary one is closed first (Windows moves no open file), then renamed.
    close();
    if (calls_.rename_new(temporary_, target_) != 0) {
      if (!platform::links_refused(platform::last_error())) fail();
      move_into_reserved_name();
    }
    HeldSignals held;
    signals_.disarm();
    temporary_.clear();
    named_ = true;
  }
  if (calls_.sync_folder(target_.parent_path()) != 0) fail();
  completed_ = true;
}

void NewFile::move_into_reserved_name() {
  // Held back from the reservation to the move, a signal finds the name free or the file whole.
  HeldSignals held;
  const auto reserved = calls_.reserve_name(target_);
  if (!reserved) fail();
  if (calls_.move_into_reserved(temporary_, target_, *reserved) != 0) {
    const int error = platform::last_error();
    platform::remove_reserved(target_, *reserved);
    throw_os_error(error, target_);
  }
}

void NewFile::close() {
  open_ = false;
  if (calls_.close(file_) != 0) fail();
}

void NewFile::fail() const { throw_os_error(platform::last_error(), target_); }

}  // namespace tessary
