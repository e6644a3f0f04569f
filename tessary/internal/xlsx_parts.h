// The parts of the text-only workbook, one function or constant each, apart from the packaging
// in xlsx.cpp; internal to the library and its tests.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

#include "tessary/records.h"

namespace tessary::xlsx {

// The five package entries, in the order they are written.
inline constexpr std::array<std::string_view, 5> ENTRY_NAMES = {
    "[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
    "xl/worksheets/sheet1.xml"};

// The four fixed entries' XML: one line, no XML declaration.
std::string_view content_types_xml();
std::string_view package_rels_xml();
std::string_view workbook_xml();
std::string_view workbook_rels_xml();

// The worksheet is WORKSHEET_HEAD, one row element per record, WORKSHEET_TAIL.
inline constexpr std::string_view WORKSHEET_HEAD =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
inline constexpr std::string_view WORKSHEET_TAIL = "</sheetData></worksheet>";

// Writes `text` escaped for a t element at `out`, which has room for 5 bytes per text byte, and
// returns the end: & < > become &amp; &lt; &gt; and CR becomes &#13;; an underscore that begins
// "_x", one to four hexadecimal digits and "_" becomes "_x005F_" (the escape of the underscore),
// so that a spreadsheet program does not decode that text as an escape of another character;
// every other byte is copied.
char* escape_text(std::string_view text, char* out);

// At most the worksheet's size in bytes for `records`, counting their original texts (fields
// replaced by Records::with_replacements count as the texts they replace).
std::size_t worksheet_bound(const Records& records);

// The buffer the worksheet is built in, and the smallest one write_worksheet accepts.
inline constexpr std::size_t WORKSHEET_CHUNK = std::size_t{256} << 10;
inline constexpr std::size_t MIN_WORKSHEET_CHUNK = 1024;

// Builds the worksheet of `records` in a buffer of `chunk_size` bytes (at least
// MIN_WORKSHEET_CHUNK) and hands it to `sink` in order, in chunks of at most that size, so that
// the whole worksheet is never held in memory.
void write_worksheet(const Records& records, const std::function<void(std::string_view)>& sink,
                     std::size_t chunk_size = WORKSHEET_CHUNK);

}  // namespace tessary::xlsx
