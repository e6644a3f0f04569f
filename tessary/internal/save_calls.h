// save_new with its write and close calls replaceable, so that tests can make them fail.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "tessary/internal/platform.h"

namespace tessary {

// The system calls save_new makes on the new file, with the signatures and the behaviour of
// platform::write_some and platform::close_file (on POSIX those of write(2) and close(2)).
struct FileCalls {
  std::function<std::ptrdiff_t(platform::FileHandle, const void*, std::size_t)> write =
      platform::write_some;
  std::function<int(platform::FileHandle)> close = platform::close_file;
};

// save_new (tessary/save.h) through `calls`.
void save_new(std::string_view target, std::string_view bytes,
              const std::vector<std::filesystem::path>& protected_paths, const FileCalls& calls);

}  // namespace tessary
