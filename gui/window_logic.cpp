/*
 * Holds the window's logic that needs no widgets. It checks that an analysis matches the options
 * shown, builds the status line and each field's preview text, and makes export names and filters.
 * It also turns a command-line argument or file address into a local path. Each function works on
 * strings and paths alone, and throws value_error where the input cannot be used.
 */
#include "gui/window_logic.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "tessary/tessary.h"

namespace tessary {

const Table& current(const std::optional<Analysis>& analysis, const AnalysisOptions& shown) {
  // A table is returned only for an analysis made with the options now shown; otherwise
  // value_error carries NOT_CURRENT_MESSAGE.
  if (!analysis || analysis->signature != shown)
    throw value_error(std::string(NOT_CURRENT_MESSAGE));
  return analysis->table;
}

std::string analysis_status(const Table& table) {
  // The record count leaves out the header, row 0; the column count is the header's fields.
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
      // CR LF gives one arrow, not two: "a\r\nb" becomes "a ↵ b".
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
  // No dot, a leading dot (".csv") or a trailing dot ("a.") keeps the whole name; "data.tar.gz"
  // gives "data.tar".
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string path_text(const std::filesystem::path& path) {
  // The path as UTF-8 on every platform, its bytes copied into a std::string.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

namespace {

bool scheme_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

std::string lowered(std::string_view text) {
  std::string low(text);
  for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return low;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%41" and the like as the bytes they stand for; a "%" not followed by two hexadecimal digits
// stays as it is.
std::string percent_decoded(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Digits are read only when two characters follow, so a "%4" at the end stays as it is. "%41"
    // gives the byte 4 * 16 + 1 = 65.
    const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_value(text[i + 2]) : -1;
    if (text[i] == '%' && low >= 0) {
      bytes += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

}  // namespace

std::string local_path(std::string_view argument) {
  // A scheme of two or more characters: "C:\a.csv" is a Windows path, not an address.
  const std::size_t colon = argument.find(':');
  // Only an address when the text before the first colon has at least two characters, starts with
  // a letter and holds only scheme characters; "./a:b" stays as given.
  if (colon == std::string_view::npos || colon < 2 ||
      !std::isalpha(static_cast<unsigned char>(argument[0])) ||
      !std::all_of(argument.begin(), argument.begin() + static_cast<std::ptrdiff_t>(colon),
                   scheme_character))
    return std::string(argument);
  const std::string scheme = lowered(argument.substr(0, colon));
  std::string_view rest = argument.substr(colon + 1);
  if (scheme != "file") {
    if (!rest.starts_with("//")) return std::string(argument);  // a relative path such as "a:b"
    throw value_error("Only local files can be opened, not \"" + scheme + ":\" addresses.");
  }
  if (rest.starts_with("//")) {
    const std::size_t slash = rest.find('/', 2);
    const std::string host =
        lowered(rest.substr(2, slash == std::string_view::npos ? slash : slash - 2));
    if (!host.empty() && host != "localhost")
      throw value_error("Only local files can be opened, not files on another computer (\"" + host +
                        "\").");
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));  // a query or fragment is no part of the path
  // Decoded only after the query is cut, so an encoded "?" stays part of the name.
  std::string path = percent_decoded(rest);
  // An empty path, or a NUL byte such as "%00" gives, is refused.
  if (path.empty() || path.find('\0') != std::string::npos)
    throw value_error("Not a file address: \"" + std::string(argument) + "\".");
#ifdef _WIN32
  // "/C:/a.csv" is the drive's path "C:/a.csv".
  if (path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
      path[2] == ':')
    path.erase(0, 1);
#endif
  return path;
}

std::string proposed_name(const std::filesystem::path& source, std::string_view format) {
  // A source "/d/data.csv" with "xlsx" gives "tessary-data.xlsx".
  return "tessary-" + file_stem(path_text(source.filename())) + "." + std::string(format);
}

std::string export_filter(std::string_view format) {
  std::string label(format);
  for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // "csv" gives "CSV (*.csv)".
  return label + " (*." + std::string(format) + ")";
}

}  // namespace tessary
