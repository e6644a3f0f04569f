// The file save_new creates, and the system calls it makes on it, replaceable so that tests can
// make them fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tessary/internal/platform.h"
#include "tessary/internal/write_signals.h"

namespace tessary {

// The system calls made on a new file, with the signatures and the behaviour of the platform's
// (on POSIX those of write(2), close(2), pwrite(2) and pread(2)).
struct FileCalls {
  std::function<std::ptrdiff_t(platform::FileHandle, const void*, std::size_t)> write =
      platform::write_some;
  std::function<int(platform::FileHandle)> close = platform::close_file;
  std::function<std::ptrdiff_t(platform::FileHandle, const void*, std::size_t, std::uint64_t)>
      write_at = platform::write_at;
  std::function<std::ptrdiff_t(platform::FileHandle, void*, std::size_t, std::uint64_t)> read_at =
      platform::read_at;
};

// A newly created file until it is complete: unless kept, it is closed and deleted when this
// goes away, also while an exception passes, and also when SIGINT, SIGTERM or SIGHUP end the
// process meanwhile (tessary/internal/write_signals.h, which also turns a write beyond the
// file-size limit into EFBIG). Every failed call throws the system's error naming the path.
class NewFile {
 public:
  // Creates `path`, absolute, which must not exist, for reading and writing; throws the system's
  // error when it cannot. `path` and `calls` must outlive this.
  NewFile(const std::filesystem::path& path, const FileCalls& calls);
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  // Appends all of `bytes`, in as many calls as that takes.
  void write_all(std::string_view bytes);
  // Writes `bytes` over bytes already written, from `offset` on. No write_all may follow.
  void write_at(std::uint64_t offset, std::string_view bytes);
  // How many bytes have been appended.
  std::uint64_t size() const { return size_; }
  // The SHA-256 of the file's content, read back through the same handle in bounded chunks.
  std::string sha256_hex();

  // Closes the file and keeps it. A close that fails after every byte was written counts as a
  // failed write: the data may not have reached the disk, so the file is deleted and the error
  // passed on.
  void close_and_keep();

 private:
  WriteSignals signals_;  // first made, last undone
  const std::filesystem::path& path_;
  const FileCalls& calls_;
  platform::FileHandle file_{};
  std::uint64_t size_ = 0;
  bool open_ = true;
  bool kept_ = false;
};

// save_new's checks of `target` against links and `protected_paths` (tessary/save.h), then a
// NewFile there, which `write` fills; kept when `write` returns, deleted when it throws.
void save_new_with(std::string_view target,
                   const std::vector<std::filesystem::path>& protected_paths,
                   const std::function<void(NewFile&)>& write, const FileCalls& calls = {});

}  // namespace tessary
