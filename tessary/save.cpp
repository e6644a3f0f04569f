#include "tessary/save.h"

#include <system_error>
#include <utility>

#include "tessary/errors.h"
#include "tessary/internal/platform.h"
#include "tessary/internal/save_calls.h"
#include "tessary/internal/write_signals.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// A newly created file until it is complete: unless kept, it is closed and deleted when this
// goes away, also while an exception passes, and also when a signal ends the process meanwhile.
class NewFile {
 public:
  // Creates `path`, which must not exist; throws the system's error when it cannot.
  NewFile(const fs::path& path, const FileCalls& calls) : path_(path), calls_(calls) {
    HeldSignals held;  // a signal from here on finds the file armed, or no file at all
    file_ = platform::create_new(path);
    signals_.arm(path_);
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    HeldSignals held;
    if (open_) calls_.close(file_);
    if (!kept_) platform::remove_file(path_);
    signals_.disarm();
  }

  void write_all(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      const std::ptrdiff_t written =
          platform::retry_interrupted([&] { return calls_.write(file_, p, left); });
      if (written < 0) throw_os_error(platform::last_error(), path_);
      if (written == 0) throw_os_error(platform::no_progress_error(), path_);
      p += written;
      left -= static_cast<std::size_t>(written);
    }
  }

  // A close that fails after every byte was written counts as a failed write: the data may not
  // have reached the disk, so the file is deleted and the error passed on.
  void close_and_keep() {
    open_ = false;
    if (calls_.close(file_) != 0) throw_os_error(platform::last_error(), path_);
    signals_.disarm();
    kept_ = true;
  }

 private:
  WriteSignals signals_;  // first made, last undone
  const fs::path& path_;
  const FileCalls& calls_;
  platform::FileHandle file_{};
  bool open_ = true;
  bool kept_ = false;
};

}  // namespace

void save_new(std::string_view target, std::string_view bytes,
              const std::vector<fs::path>& protected_paths, const FileCalls& calls) {
  const fs::path absolute = platform::absolute_path(platform::path_of(target));
  if (platform::is_link(absolute)) throw value_error("Output cannot be a symbolic link.");

  const fs::path resolved = platform::resolved_path(absolute);
  for (const fs::path& path : protected_paths)
    if (platform::same_path(platform::resolved_path(platform::absolute_path(path)), resolved))
      throw value_error("Output cannot replace the source file.");

  NewFile file(absolute, calls);
  file.write_all(bytes);
  file.close_and_keep();
}

void save_new(std::string_view target, std::string_view bytes,
              const std::vector<fs::path>& protected_paths) {
  save_new(target, bytes, protected_paths, FileCalls{});
}

}  // namespace tessary
