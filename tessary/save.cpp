/*
 * Checks an output target and writes it as a new file. save_new_with makes the target absolute
 * without resolving links, refuses a link or a target that resolves to a protected path, fails
 * early when something is already there, then lets `write` fill a NewFile and completes it. Both
 * save_new overloads pass fixed bytes through it, the shorter one with default FileCalls.
 */
#include "tessary/save.h"

#include <system_error>
#include <utility>

#include "tessary/errors.h"
#include "tessary/internal/new_file.h"
#include "tessary/internal/platform.h"
#include "tessary/internal/save_calls.h"

namespace tessary {

namespace fs = std::filesystem;

void save_new_with(std::string_view target, const std::vector<fs::path>& protected_paths,
                   const std::function<void(NewFile&)>& write, const FileCalls& calls) {
  const fs::path absolute = platform::absolute_path(platform::path_of(target));
  // Checked before resolving, which would follow the link.
  if (platform::is_link(absolute)) throw value_error("Output cannot be a symbolic link.");

  const fs::path resolved = platform::resolved_path(absolute);
  // Each protected path is resolved the same way, so two spellings of one file still match.
  for (const fs::path& path : protected_paths)
    if (platform::same_path(platform::resolved_path(platform::absolute_path(path)), resolved))
      throw value_error("Output cannot replace the source file.");
  // Before any work; the naming of the complete file checks again, atomically.
  if (platform::something_at(absolute)) throw_os_error(platform::file_exists_error(), absolute);

  NewFile file(absolute, calls);
  write(file);
  file.complete();
}

void save_new(std::string_view target, std::string_view bytes,
              const std::vector<fs::path>& protected_paths, const FileCalls& calls) {
  // The lambda holds only a view; `bytes` outlives it because the write runs within this call.
  save_new_with(
      target, protected_paths, [bytes](NewFile& file) { file.write_all(bytes); }, calls);
}

void save_new(std::string_view target, std::string_view bytes,
              const std::vector<fs::path>& protected_paths) {
  save_new(target, bytes, protected_paths, FileCalls{});
}

}  // namespace tessary
