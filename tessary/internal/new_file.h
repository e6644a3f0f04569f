// The file save_new creates, and the system calls it makes on it, replaceable so that tests can
// make them fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessary/internal/platform.h"
#include "tessary/internal/write_signals.h"

namespace tessary {

// The system calls made on a new file, with the signatures and the behaviour of the platform's
// (on POSIX those of write(2), close(2), pwrite(2) and pread(2); the others are those of
// tessary/internal/platform.h).
struct FileCalls {
  std::function<std::ptrdiff_t(platform::FileHandle, const void*, std::size_t)> write =
      platform::write_some;
  std::function<int(platform::FileHandle)> close = platform::close_file;
  std::function<std::ptrdiff_t(platform::FileHandle, const void*, std::size_t, std::uint64_t)>
      write_at = platform::write_at;
  std::function<std::ptrdiff_t(platform::FileHandle, void*, std::size_t, std::uint64_t)> read_at =
      platform::read_at;
  std::function<std::optional<platform::FileHandle>(const std::filesystem::path&)> create_unnamed =
      platform::create_unnamed;
  std::function<int(platform::FileHandle)> sync = platform::sync_file;
  std::function<int(platform::FileHandle, const std::filesystem::path&)> link_unnamed =
      platform::link_unnamed;
  std::function<int(const std::filesystem::path&, const std::filesystem::path&)> rename_new =
      platform::rename_new;
  std::function<std::optional<platform::FileIdentity>(const std::filesystem::path&)> reserve_name =
      platform::reserve_name;
  std::function<int(const std::filesystem::path&, const std::filesystem::path&,
                    const platform::FileIdentity&)>
      move_into_reserved = platform::move_into_reserved;
  std::function<int(const std::filesystem::path&)> sync_folder = platform::sync_folder;
};

// A new file until it is complete. It is written in the folder of its target with no name (where
// the file system has unnamed files) or under a hidden temporary name, and is given the target's
// name only once every byte is on the disk: no one ever sees the target incomplete, whatever ends
// the process. Where the file system can give a name only by replacing (no RENAME_NOREPLACE, no
// hard links: FAT and exFAT through FUSE), the name is first taken by an exclusive create and the
// complete file moved onto that empty file of its own at once, the ending signals held back
// meanwhile: only a signal that cannot be caught (SIGKILL), in that instant, can leave the name
// with an empty file. Unless completed, the file is closed and deleted when this goes away, also
// while an exception passes, and also when a signal ends the process meanwhile
// (tessary/internal/write_signals.h, which also turns a write beyond the file-size limit into
// EFBIG); an unnamed file is deleted by the system however the process ends, a temporary name
// can only stay behind after a signal that cannot be caught. Every failed call throws the
// system's error naming the target.
class NewFile {
 public:
  // A new file for `target`, absolute, for reading and writing; throws the system's error when
  // it cannot be made in the target's folder. `target` and `calls` must outlive this.
  NewFile(const std::filesystem::path& target, const FileCalls& calls);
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

  // Flushes the file to the disk, gives it the target's name, which fails with the system's
  // file-exists error if anything has appeared there meanwhile (the name is never replaced),
  // flushes the folder's entries and closes the file. When any of these fails (a close that
  // fails counts: the data may not have reached the disk), nothing is left under either name and
  // the error is passed on.
  void complete();

 private:
  void close();
  void move_into_reserved_name();
  // The digest read back through `file`, or nothing with the reason in `error`.
  std::optional<std::string> sha256_hex_of(platform::FileHandle file, int& error);
  [[noreturn]] void fail() const;  // the last call's error, naming the target

  WriteSignals signals_;  // first made, last undone
  const std::filesystem::path& target_;
  const FileCalls& calls_;
  std::filesystem::path temporary_;  // the hidden name while it has one, else empty
  platform::FileHandle file_{};
  std::uint64_t size_ = 0;
  bool open_ = true;
  bool named_ = false;  // under the target's name
  bool completed_ = false;
};

// save_new's checks of `target` against links, `protected_paths` and an existing file
// (tessary/save.h), then a NewFile for it, which `write` fills; completed when `write` returns,
// deleted when it throws.
void save_new_with(std::string_view target,
                   const std::vector<std::filesystem::path>& protected_paths,
                   const std::function<void(NewFile&)>& write, const FileCalls& calls = {});

}  // namespace tessary
