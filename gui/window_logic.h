// The window's rules that need no widgets: which table may be exported, the texts it shows and
// the names it proposes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tessary/tessary.h"

namespace tessary {

inline constexpr std::string_view INITIAL_STATUS =
    "Choose a CSV with a header. The source file is never overwritten.";
inline constexpr std::string_view EXPORT_DONE_STATUS =
    "Export complete. Source preserved. All XLSX cells are text; Excel may convert values when "
    "opening CSV.";
inline constexpr std::string_view REPORT_SAVED_STATUS =
    "Report saved: issue codes, coordinates and checksum; no cell values.";
inline constexpr std::string_view NOT_CURRENT_MESSAGE = "Analyse the file after selecting options.";
inline constexpr std::string_view REPORT_NAME = "tessary-report.json";

inline constexpr std::size_t PREVIEW_RECORDS = 100;  // data records shown after an analysis

// The path, encoding and delimiter an analysis ran with, as the window showed them.
struct AnalysisOptions {
  std::string path;
  std::string encoding;
  std::string delimiter;
  friend bool operator==(const AnalysisOptions&, const AnalysisOptions&) = default;
};

// The last successful analysis: its table and the options it was read with.
struct Analysis {
  Table table;
  AnalysisOptions signature;
};

// The analysed table when it was read with exactly the options `shown` now; otherwise throws
// value_error "Analyse the file after selecting options." (also when nothing was analysed).
const Table& current(const std::optional<Analysis>& analysis, const AnalysisOptions& shown);

// The status after a successful analysis: records, columns, errors and warnings, each a plain
// decimal number (zeros included), then the note about the preview.
std::string analysis_status(const Table& table);

// A field as the preview shows it: CR LF, then any other CR, then any other LF become " ↵ ", and
// tabs become " ⇥ ". Everything else is kept as it is.
std::string preview_text(std::string_view field);

// The file name without its extension: everything before the last dot, unless that dot is the
// name's first or last character, in which case the whole name ("a.b.csv" → "a.b", ".csv" and
// "data." unchanged).
std::string file_stem(std::string_view name);

// The UTF-8 text of `path`, the form the library takes paths in: its bytes on POSIX, its UTF-16
// made UTF-8 on Windows (where a path's string() would be in the system's 8-bit code page, which
// cannot name every file).
std::string path_text(const std::filesystem::path& path);

// The file a program argument names: the argument itself, or for a "file:" address (as file
// managers pass, "file:///a%20b.csv") its percent-decoded path ("/a b.csv"; on Windows
// "file:///C:/a.csv" is "C:/a.csv"). Throws value_error for an address of another scheme
// ("https://…"), of another computer, or one that decodes to a NUL character.
std::string local_path(std::string_view argument);

// The name an export proposes: "tessary-" + the stem of `source`'s file name + "." + `format`.
std::string proposed_name(const std::filesystem::path& source, std::string_view format);

// The save dialog's one file-type filter for `format`: its name in capitals and "*." + format,
// as "XLSX (*.xlsx)".
std::string export_filter(std::string_view format);

}  // namespace tessary
