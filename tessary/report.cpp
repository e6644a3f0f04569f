/*
 * Counts issues per severity and writes the report as JSON. Counts keeps a small vector searched
 * linearly, a new severity going at the end, so report_text emits issue_counts in order of first
 * count. JsonText tracks the nesting depth and whether the open collection has anything yet. Every
 * member or element begins with start_line, which adds the comma, line break and indentation, and
 * close puts the bracket on its own line only after content, giving {} and [] when empty.
 */
#include "tessary/report.h"

#include <charconv>
#include <utility>

namespace tessary {

std::uint64_t Counts::operator[](std::string_view severity) const {
  for (const auto& [key, count] : entries_)
    if (key == severity) return count;
  return 0;
}

// A count of 0 for a new severity still adds its key, which then appears in issue_counts with 0.
void Counts::add(std::string_view severity, std::uint64_t count) {
  for (auto& [key, total] : entries_) {
    if (key == severity) {
      total += count;
      return;
    }
  }
  entries_.emplace_back(severity, count);
}

std::uint64_t Counts::total() const {
  std::uint64_t sum = 0;
  for (const auto& entry : entries_) sum += entry.second;
  return sum;
}

namespace {

// The JSON text of a report, written directly in the layout of a two-space indented dump:
// members and elements on lines of their own, ": " after keys, empty collections as {} and [].
class JsonText {
 public:
  // Only a guess at the size; the string grows past it as needed.
  explicit JsonText(std::size_t issues) { text_.reserve(512 + issues * 128); }

  // Opens an object or array ('{' or '['), as an element or as the value of `key`.
  void open(char bracket) {
    start_line();
    push(bracket);
  }
  void open(std::string_view key, char bracket) {
    start_member(key);
    push(bracket);
  }
  // first_ still true means nothing was written since open, so the bracket follows directly;
  // setting it false gives the next sibling its comma.
  void close(char bracket) {
    --depth_;
    if (!first_) {
      text_ += '\n';
      indent();
    }
    text_ += bracket;
    first_ = false;
  }
  void member(std::string_view key, std::string_view text) {
    start_member(key);
    put_string(text);
  }
  void member(std::string_view key, std::uint64_t number) {
    start_member(key);
    // 20 digits hold the largest 64-bit value, 18446744073709551615.
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    text_.append(digits, end);
  }
  void boolean(std::string_view key, bool value) {
    start_member(key);
    text_ += value ? "true" : "false";
  }
  std::string take() && { return std::move(text_); }

 private:
  void push(char bracket) {
    text_ += bracket;
    ++depth_;
    first_ = true;
  }
  // A new line for the next member or element, after a comma unless it is the first.
  void start_line() {
    // At depth 0 the opening brace gets no line break, so the text starts with "{".
    if (depth_ > 0) {
      if (!first_) text_ += ',';
      text_ += '\n';
      indent();
    }
    first_ = false;
  }
  void start_member(std::string_view key) {
    start_line();
    put_string(key);
    text_ += ": ";
  }
  void indent() { text_.append(2 * depth_, ' '); }

  // The quote, the backslash and U+0000 to U+001F escaped; everything else as itself.
  void put_string(std::string_view s) {
    static constexpr char HEX[] = "0123456789abcdef";
    text_ += '"';
    for (const char c : s) {
      switch (c) {
        case '"':
          text_ += "\\\"";
          break;
        case '\\':
          text_ += "\\\\";
          break;
        case '\b':
          text_ += "\\b";
          break;
        case '\f':
          text_ += "\\f";
          break;
        case '\n':
          text_ += "\\n";
          break;
        case '\r':
          text_ += "\\r";
          break;
        case '\t':
          text_ += "\\t";
          break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) {
            text_ += "\\u00";
            text_ += HEX[static_cast<unsigned char>(c) >> 4];
            text_ += HEX[c & 0xF];
          } else {
            text_ += c;
          }
      }
    }
    text_ += '"';
  }

  std::string text_;
  std::size_t depth_ = 0;
  bool first_ = true;
};

}  // namespace

std::string report_text(const Report& report) {
  JsonText json(report.issues.size());
  json.open('{');
  json.member("version", report.version);
  json.member("input_sha256", report.input_sha256);
  json.member("encoding", report.encoding);
  // The delimiter written as a one-character string.
  json.member("delimiter", std::string_view(&report.delimiter, 1));
  json.member("data_rows", report.data_rows);
  json.member("columns", report.columns);
  json.boolean("valid_structure", report.valid_structure);
  json.open("issue_counts", '{');
  for (const auto& [severity, count] : report.issue_counts.entries()) json.member(severity, count);
  json.close('}');
  json.open("issues", '[');
  for (const Issue& issue : report.issues) {
    json.open('{');
    json.member("severity", issue.severity);
    json.member("code", issue.code);
    json.member("record", std::uint64_t{issue.record});
    json.member("column", std::uint64_t{issue.column});
    json.close('}');
  }
  json.close(']');
  json.boolean("issue_details_truncated", report.issue_details_truncated);
  // The export object is written only when an export took place; otherwise the key is absent.
  if (report.exported) {
    const ExportSummary& summary = *report.exported;
    json.open("export", '{');
    json.member("output_sha256", summary.output_sha256);
    json.member("format", summary.format);
    json.member("decimal_columns_count", summary.decimal_columns_count);
    json.boolean("neutralize", summary.neutralize);
    json.close('}');
  }
  json.close('}');
  // Nothing follows the closing brace, so the text has no final line break.
  return std::move(json).take();
}

}  // namespace tessary
