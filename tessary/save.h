// The one way the program writes a file: as a new file that never replaces anything.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace tessary {

// Writes `bytes` to `target`, which must not exist yet; a relative target is taken from the
// current directory, without resolving links. Refuses (value_error) a target that is a symbolic
// link, also a dangling one, or that resolves to one of `protected_paths`, and fails with the
// system's file-exists error, before any work, where anything is at `target`. The file is written
// in the target's folder under no name (or a hidden temporary one), flushed to the disk and only
// then given the target's name, never replacing anything (the file-exists error if something has
// appeared there meanwhile), so that the target is never seen incomplete, whatever ends the
// process; when writing, flushing, naming or closing fails, nothing is left and the same error is
// passed on. A file-size limit makes the write fail (EFBIG) rather than end the process, and
// SIGINT, SIGTERM or SIGHUP while the file is being written delete it before they end the process
// (tessary/internal/write_signals.h). Operating-system failures are std::system_error whose
// what() names the target made absolute. save_xlsx
// (tessary/xlsx.h) streams a workbook through the same checks and the same kind of new file
// (tessary/internal/new_file.h).
void save_new(std::string_view target, std::string_view bytes,
              const std::vector<std::filesystem::path>& protected_paths = {});

}  // namespace tessary
