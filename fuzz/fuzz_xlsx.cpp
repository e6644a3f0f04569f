// Records written as a workbook come back as the same records when the package is opened the
// way a spreadsheet program would: unzipped and inflated by zlib, and the worksheet read by a
// small general XML reader (attributes in any form, every predefined and numeric entity, line
// ends normalised as XML requires) rather than by matching the writer's own templates, and each
// cell's text decoded by the hexadecimal-escape rule of Excel and by that of LibreOffice.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/split_records.h"
#include "support/unzip.h"
#include "support/xstring.h"
#include "tessary/constants.h"
#include "tessary/records.h"
#include "tessary/utf8.h"
#include "tessary/xlsx.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
}

struct Element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<Element> children;
  std::string text;  // character data directly inside, entities resolved

  const std::string* attribute(std::string_view key) const {
    for (const auto& [k, v] : attributes)
      if (k == key) return &v;
    return nullptr;
  }
};

// A non-validating XML reader for one document without DTD, comments or CDATA (the worksheet
// uses none), which is all a consumer needs here. Throws std::runtime_error on a fault.
class XmlReader {
 public:
  explicit XmlReader(std::string_view xml) {
    // Line-end normalisation comes before parsing: CR LF and lone CR become LF.
    for (std::size_t i = 0; i < xml.size(); ++i) {
      if (xml[i] == '\r') {
        text_ += '\n';
        if (i + 1 < xml.size() && xml[i + 1] == '\n') ++i;
      } else {
        text_ += xml[i];
      }
    }
  }

  Element document() {
    if (text_.starts_with("<?xml")) {
      std::size_t end = text_.find("?>");
      if (end == std::string::npos) error("unterminated declaration");
      at_ = end + 2;
    }
    Element root = element();
    if (at_ != text_.size()) error("content after the root element");
    return root;
  }

 private:
  [[noreturn]] void error(const std::string& what) const {
    throw std::runtime_error(what + " at byte " + std::to_string(at_));
  }
  bool more() const { return at_ < text_.size(); }
  char peek() const { return more() ? text_[at_] : '\0'; }
  void expect(char c) {
    if (peek() != c) error(std::string("expected '") + c + "'");
    ++at_;
  }
  void skip_space() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n')) ++at_;
  }
  std::string name() {
    std::size_t start = at_;
    while (more() && std::string_view(" \t\n=/>\"'<&").find(peek()) == std::string_view::npos)
      ++at_;
    if (at_ == start) error("expected a name");
    return text_.substr(start, at_ - start);
  }

  // Character data or an attribute value up to `stop`, entities resolved.
  std::string characters(char stop) {
    std::string out;
    while (more() && peek() != stop) {
      char c = text_[at_++];
      if (c == '<') error("'<' in character data");
      if (c != '&') {
        out += c;
        continue;
      }
      std::size_t end = text_.find(';', at_);
      if (end == std::string::npos) error("unterminated reference");
      std::string_view ref(text_.data() + at_, end - at_);
      at_ = end + 1;
      if (ref == "amp")
        out += '&';
      else if (ref == "lt")
        out += '<';
      else if (ref == "gt")
        out += '>';
      else if (ref == "quot")
        out += '"';
      else if (ref == "apos")
        out += '\'';
      else if (ref.starts_with('#')) {
        const bool hex = ref.size() > 1 && ref[1] == 'x';
        std::string digits(ref.substr(hex ? 2 : 1));
        if (digits.empty() || digits.size() > 8) error("bad character reference");
        std::size_t used = 0;
        unsigned long code = std::stoul(digits, &used, hex ? 16 : 10);
        if (used != digits.size() || code > 0x10FFFF) error("bad character reference");
        tessary::append_utf8(out, static_cast<char32_t>(code));
      } else {
        error("unknown entity");
      }
    }
    return out;
  }

  Element element() {
    expect('<');
    Element e;
    e.name = name();
    for (;;) {
      skip_space();
      if (peek() == '/' || peek() == '>') break;
      std::string key = name();
      skip_space();
      expect('=');
      skip_space();
      char quote = peek();
      if (quote != '"' && quote != '\'') error("unquoted attribute");
      ++at_;
      std::string value = characters(quote);
      expect(quote);
      // Attribute values are normalised too: white space characters become spaces.
      for (char& c : value)
        if (c == '\n' || c == '\t') c = ' ';
      e.attributes.emplace_back(std::move(key), std::move(value));
    }
    if (peek() == '/') {
      ++at_;
      expect('>');
      return e;
    }
    expect('>');
    for (;;) {
      if (!more()) error("unterminated element " + e.name);
      if (text_.compare(at_, 2, "</") == 0) {
        at_ += 2;
        if (name() != e.name) error("mismatched end tag");
        skip_space();
        expect('>');
        return e;
      }
      if (peek() == '<')
        e.children.push_back(element());
      else
        e.text += characters('<');
    }
  }

  std::string text_;
  std::size_t at_ = 0;
};

// The 1-based column of letters "A".."Z", "AA"...; nothing when they are not letters.
std::optional<std::size_t> column_of(std::string_view letters) {
  std::size_t n = 0;
  if (letters.empty()) return std::nullopt;
  for (char c : letters) {
    if (c < 'A' || c > 'Z') return std::nullopt;
    n = n * 26 + static_cast<std::size_t>(c - 'A' + 1);
  }
  return n;
}

const Element& only_child(const Element& e, std::string_view name) {
  if (e.children.size() != 1 || e.children[0].name != name)
    fail(e.name + " must hold exactly one " + std::string(name));
  return e.children[0];
}

// The records of a worksheet, each cell's text decoded by the hexadecimal-escape rule of
// `min_digits` to four digits; every cell must be an inline string at its own reference.
Rows worksheet_rows(const Element& worksheet, std::size_t min_digits) {
  if (worksheet.name != "worksheet") fail("root is not worksheet");
  const std::string* ns = worksheet.attribute("xmlns");
  if (!ns || *ns != "http://schemas.openxmlformats.org/spreadsheetml/2006/main")
    fail("worksheet namespace");
  Rows rows;
  for (const Element& row : only_child(worksheet, "sheetData").children) {
    const std::string number = std::to_string(rows.size() + 1);
    const std::string* r = row.attribute("r");
    if (row.name != "row" || !r || *r != number) fail("row " + number + " numbered in order");
    auto& fields = rows.emplace_back();
    for (const Element& cell : row.children) {
      const std::string* ref = cell.attribute("r");
      const std::string* type = cell.attribute("t");
      if (cell.name != "c" || !ref || !type || *type != "inlineStr") fail("inline-string cell");
      if (!ref->ends_with(number) || column_of(std::string_view(*ref).substr(
                                         0, ref->size() - number.size())) != fields.size() + 1)
        fail("cell reference " + *ref + " in row " + number);
      const Element& t = only_child(only_child(cell, "is"), "t");
      const std::string* space = t.attribute("xml:space");
      if (!space || *space != "preserve") fail("t preserves space");
      if (!t.children.empty()) fail("t holds text only");
      fields.push_back(tessary::testing::decode_xstring(t.text, min_digits));
    }
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Rows rows =
      tessary::testing::split_records(std::string_view(reinterpret_cast<const char*>(data), size));
  // Only what a table can hold reaches the writer.
  for (const auto& row : rows)
    if (row.size() > tessary::MAX_COLUMNS) return 0;
  const tessary::Bytes package = tessary::xlsx_bytes(tessary::Records::from(rows));

  std::vector<tessary::testing::UnzippedEntry> entries;
  try {
    entries = tessary::testing::unzip(package.view());
  } catch (const std::runtime_error& e) {
    fail(std::string("package: ") + e.what());
  }
  static constexpr std::string_view NAMES[] = {"[Content_Types].xml", "_rels/.rels",
                                               "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                               "xl/worksheets/sheet1.xml"};
  if (entries.size() != 5) fail("five entries");
  // The four fixed entries are the same whatever the records.
  static std::vector<std::string> fixed;
  for (std::size_t i = 0; i < 5; ++i) {
    if (entries[i].name != NAMES[i]) fail("entry names in order");
    if (i == 4) break;
    if (fixed.size() < 4) fixed.push_back(entries[i].content);
    if (entries[i].content != fixed[i]) fail("fixed entry " + entries[i].name + " changed");
  }
  const std::string& sheet = entries[4].content;
  if (!sheet.starts_with(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"))
    fail("worksheet declaration");

  Element document;
  try {
    document = XmlReader(sheet).document();
  } catch (const std::runtime_error& e) {
    fail(std::string("worksheet: ") + e.what());
  }
  for (std::size_t digits : {tessary::testing::EXCEL_DIGITS, tessary::testing::LIBREOFFICE_DIGITS})
    if (worksheet_rows(document, digits) != rows) fail("the worksheet reads back as other records");
  return 0;
}
