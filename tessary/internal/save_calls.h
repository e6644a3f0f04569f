// save_new with its write and close calls replaceable, so that tests can make them fail.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace tessary {

// The system calls save_new makes on the new file, with the signatures and errno behaviour of
// write(2) and close(2).
struct FileCalls {
  std::function<ssize_t(int, const void*, std::size_t)> write = ::write;
  std::function<int(int)> close = ::close;
};

// save_new (tessary/save.h) through `calls`.
void save_new(std::string_view target, std::string_view bytes,
              const std::vector<std::filesystem::path>& protected_paths, const FileCalls& calls);

}  // namespace tessary
