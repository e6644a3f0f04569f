#include "gui/window_logic.h"

#include <cctype>

#include "tessary/tessary.h"

namespace tessary {

const Table& current(const std::optional<Analysis>& analysis, const AnalysisOptions& shown) {
  if (!analysis || analysis->signature != shown)
    throw value_error(std::string(NOT_CURRENT_MESSAGE));
  return analysis->table;
}

std::string analysis_status(const Table& table) {
  return std::to_string(table.rows.size() - 1) + " records · " +
         std::to_string(table.rows.field_count(0)) + " columns · " +
         std::to_string(table.counts[SEVERITY_ERROR]) + " errors · " +
         std::to_string(table.counts[SEVERITY_WARNING]) +
         " warnings. Preview: first 100 records; ↵ marks line breaks. XLSX keeps all cells as "
         "text.";
}

std::string preview_text(std::string_view field) {
  // One pass gives the same result as the replacements in their order (CR LF, CR, LF, tab),
  // since no replacement text holds any of those characters.
  std::string shown;
  shown.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    char c = field[i];
    if (c == '\r') {
      if (i + 1 < field.size() && field[i + 1] == '\n') ++i;
      shown += " ↵ ";
    } else if (c == '\n') {
      shown += " ↵ ";
    } else if (c == '\t') {
      shown += " ⇥ ";
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string file_stem(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string proposed_name(const std::filesystem::path& source, std::string_view format) {
  return "tessary-" + file_stem(path_text(source.filename())) + "." + std::string(format);
}

std::string export_filter(std::string_view format) {
  std::string label(format);
  for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return label + " (*." + std::string(format) + ")";
}

}  // namespace tessary
