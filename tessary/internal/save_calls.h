// The savers with their system calls replaceable (tessary/internal/new_file.h), so that tests can
// make them fail.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tessary/internal/new_file.h"
#include "tessary/records.h"

namespace tessary {

// save_new (tessary/save.h) through `calls`.
void save_new(std::string_view target, std::string_view bytes,
              const std::vector<std::filesystem::path>& protected_paths, const FileCalls& calls);

// save_xlsx (tessary/xlsx.h) through `calls`.
std::string save_xlsx(const Records& records, std::string_view target,
                      const std::vector<std::filesystem::path>& protected_paths,
                      const FileCalls& calls);

// save_csv (tessary/csv_writer.h) through `calls`.
std::string save_csv(const Records& records, char delimiter, bool neutralize,
                     std::string_view target,
                     const std::vector<std::filesystem::path>& protected_paths,
                     const FileCalls& calls);

}  // namespace tessary
