/*
 * Tests the XLSX writer: the fixed package parts, escape_text, the worksheet XML that
 * write_worksheet streams, and the zip archive that xlsx_bytes builds. parse_worksheet reads a
 * worksheet back under the exact layout expected from the writer, then decodes hexadecimal escapes
 * with testing::decode_xstring. Round trips over record_cases therefore show that both the XML
 * escaping and the underscore escaping keep every text. A reference escaper and seeded random
 * texts cross-check escape_text, and chunk tests check the parts the sink receives. The archive
 * tests unpack the result with testing::unzip and, when it is installed, with the system unzip
 * tool.
 */
#include "tessary/xlsx.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/long_records.h"
#include "support/temp_dir.h"
#include "support/unzip.h"
#include "support/xstring.h"
#include "tessary/internal/xlsx_parts.h"

namespace tessary {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using testing::UnzippedEntry;

// Prologue every worksheet must start with; parse_worksheet and the exact-output tests require it
// byte for byte.
constexpr std::string_view HEAD =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
// Closing of every worksheet; parse_worksheet stops reading rows as soon as the unread text starts
// with it.
constexpr std::string_view TAIL = "</sheetData></worksheet>";

// Reads back the exact worksheet structure the writer produces, checking every row and cell
// reference and allowing in a t element only the four entities the writer uses; a raw CR, '>'
// or a stray '<' or '&' is a fault. Each cell's text is then read as a spreadsheet program reads
// it, with the hexadecimal escapes of `min_digits` to four digits decoded. Throws
// std::runtime_error naming the first fault.
Rows parse_worksheet(std::string_view xml, std::size_t min_digits = testing::EXCEL_DIGITS) {
  // Throws with the fault and the first 60 unread characters, so the message shows where parsing
  // stopped.
  auto fail = [&xml](const std::string& what) -> void {
    throw std::runtime_error(what + " at: " + std::string(xml.substr(0, 60)));
  };
  // Removes `expected` from the front of the unread text or fails; every structural step goes
  // through it, so the layout must match exactly.
  auto take = [&xml, &fail](std::string_view expected) {
    if (!xml.starts_with(expected)) fail("expected " + std::string(expected));
    xml.remove_prefix(expected.size());
  };
  Rows rows;
  take(HEAD);
  // Rows must be numbered from 1 in sequence; a row element with no cells is read as a record with
  // no fields.
  for (std::size_t r = 1; !xml.starts_with(TAIL); ++r) {
    const std::string number = std::to_string(r);
    take("<row r=\"" + number + "\">");
    auto& row = rows.emplace_back();
    for (std::size_t c = 1; !xml.starts_with("</row>"); ++c) {
      // A cell reference joins the column letters to the row number, so column 27 of row 3 is
      // "AA3"; every cell must be an inline string with space preservation.
      take("<c r=\"" + column_name(c) + number +
           "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">");
      std::string& text = row.emplace_back();
      // Reads the t element's text up to the cell's closing tags; text that runs out first is an
      // unterminated cell.
      while (!xml.starts_with("</t></is></c>")) {
        if (xml.empty()) fail("unterminated cell");
        char ch = xml.front();
        // Only the four entities escape_text writes are accepted, and any other '&' sequence
        // fails.
        if (ch == '&') {
          static constexpr std::pair<std::string_view, char> ENTITIES[] = {
              {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#13;", '\r'}};
          bool known = false;
          for (auto [entity, value] : ENTITIES)
            if (xml.starts_with(entity)) {
              text += value;
              xml.remove_prefix(entity.size());
              known = true;
              break;
            }
          if (!known) fail("unknown entity");
          continue;
        }
        // A raw CR would be turned into a line feed by an XML reader's line-ending handling, so it
        // must arrive as &#13;; raw '<' and '>' are also refused because the writer escapes both.
        if (ch == '<' || ch == '>' || ch == '\r') fail("unescaped character");
        text += ch;
        xml.remove_prefix(1);
      }
      // Entities are resolved first and hexadecimal escapes decoded afterwards, in the order a
      // spreadsheet reader applies them.
      text = testing::decode_xstring(text, min_digits);
      take("</t></is></c>");
    }
    take("</row>");
  }
  take(TAIL);
  if (!xml.empty()) fail("text after the root element");
  return rows;
}

// escape_text's output for `text`, in room for 5 bytes per byte.
std::string escaped(std::string_view text) {
  // escape_text returns the end of what it wrote, and that end sets the string's final size.
  std::string out(5 * text.size(), '\0');
  out.resize(static_cast<std::size_t>(xlsx::escape_text(text, out.data()) - out.data()));
  return out;
}

// The text an XML reader gets from escape_text's output: its four entities resolved.
std::string resolved_entities(std::string_view escaped) {
  // Any byte that does not begin one of the four entities passes through as itself.
  static constexpr std::pair<std::string_view, char> ENTITIES[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#13;", '\r'}};
  std::string text;
  while (!escaped.empty()) {
    std::size_t length = 1;
    char value = escaped.front();
    for (auto [entity, character] : ENTITIES)
      if (escaped.starts_with(entity)) {
        length = entity.size();
        value = character;
      }
    text += value;
    escaped.remove_prefix(length);
  }
  return text;
}

// Collects every part write_worksheet gives the sink into one string; `chunk` is passed through as
// the writer's buffer size.
std::string worksheet_of(const Records& records, std::size_t chunk = xlsx::WORKSHEET_CHUNK) {
  std::string xml;
  xlsx::write_worksheet(
      records, [&xml](std::string_view part) { xml += part; }, chunk);
  return xml;
}

std::vector<UnzippedEntry> unpack(const Records& records) {
  // Builds the whole archive with xlsx_bytes and unpacks it into its entries in archive order.
  Bytes archive = xlsx_bytes(records);
  return testing::unzip(archive.view());
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string s;
  for (std::size_t i = 0; i < times; ++i) s += piece;
  return s;
}

Rows numbered_row(std::size_t columns) {
  Rows rows(1);
  // Fields are "v1", "v2", and so on, so each field names its own column.
  for (std::size_t c = 1; c <= columns; ++c)
    rows[0].push_back(std::string("v").append(std::to_string(c)));
  return rows;
}

// Texts that hold or resemble the hexadecimal escapes a spreadsheet program decodes, and their
// cell text in the worksheet: the underscore of each escape is written as the escape "_x005F_".
struct HexEscapeCase {
  const char* text;
  // What escape_text must write for `text`: only an underscore that opens an escape becomes
  // "_x005F_", and '&' and '<' still become entities.
  const char* written;
};

constexpr HexEscapeCase HEX_ESCAPES[] = {
    {"_x0041_", "_x005F_x0041_"},
    {"SKU_x00e9_1", "SKU_x005F_x00e9_1"},
    {"_xABCD_", "_x005F_xABCD_"},
    {"_x12_", "_x005F_x12_"},
    {"_x1_", "_x005F_x1_"},
    {"_x0D_", "_x005F_x0D_"},
    {"_x005F_", "_x005F_x005F_"},
    // an escaped underscore in the text, and the escape that follows it
    {"_x005F_x0041_", "_x005F_x005F_x005F_x0041_"},
    // the final underscore of one escape begins the next
    {"_x1_x2_", "_x005F_x1_x005F_x2_"},
    {"__x41_", "__x005F_x41_"},
    {"_x_x41_", "_x_x005F_x41_"},
    {"a&_x26_<", "a&amp;_x005F_x26_&lt;"},
    {"_x0041__x0042_", "_x005F_x0041__x005F_x0042_"},
    // nothing a reader decodes: capital X, five digits, no digits, no final underscore
    {"_X0041_", "_X0041_"},
    {"_x12345_", "_x12345_"},
    {"_xZZ_", "_xZZ_"},
    {"_x_", "_x_"},
    {"_x0041", "_x0041"},
    {"x0041_", "x0041_"},
    {"_", "_"},
    {"__", "__"},
    {"id_cliente", "id_cliente"},
};

// Record sets whose worksheets must read back as the same records.
struct RecordsCase {
  const char* name;
  Rows rows;
};

std::vector<RecordsCase> record_cases() {
  // Two records of 256 fields each, covering columns A to IV.
  Rows wide = numbered_row(256);
  wide.push_back(numbered_row(256)[0]);
  // Each escape text appears on its own in the first record, which is also the header, and inside
  // parentheses in the second record.
  Rows hex_escapes(2);
  for (const HexEscapeCase& c : HEX_ESCAPES) {
    hex_escapes[0].push_back(c.text);
    hex_escapes[1].push_back(std::string("(") + c.text + ")");
  }
  Rows many;
  // 3000 rows with a leading-zero id, an ampersand, formula-like and fraction-like texts, a
  // 20-digit number, CRLF and quotes.
  for (int r = 0; r < 3000; ++r)
    many.push_back({"00" + std::to_string(r), "Lisboa & Porto", "", "=1+1", "1/2",
                    "12345678901234567890", "linha\r\nnova", "\"q\" 'a'"});
  // In "specials at vector boundaries", '&' falls at offset 15, '<' at offset 31 and the CR at
  // offset 48, with non-ASCII bytes at the end of the second field; "records around 64 KiB" comes
  // last and is reused by the archive tests.
  return {
      {"no records", {}},
      {"header only", {{"id", "name", "value"}}},
      {"markup and quotes", {{"h"}, {"a<b & \"c\""}, {"x>y"}, {"&amp;"}, {"'apos'"}}},
      {"line breaks and tabs", {{"cr lf\r\ninside", "lone\rcr", "lf\nonly", "tab\there", "\r"}}},
      {"astral and accents",
       {{"emoji \xF0\x9F\x98\x80", "a\xC3\xA7\xC3\xA3o", "\xE2\x82\xAC 1,50"}}},
      {"empty fields", {{"", "", ""}, {""}, {"a", ""}}},
      {"record with no fields", {{"h1", "h2"}, {}, {"x", "y"}, {}}},
      {"specials at vector boundaries",
       {{repeated("a", 15) + "&" + repeated("b", 15) + "<" + repeated("c", 16) + "\r",
         repeated("?=>", 11) + "\xBE\xA6\x26\x0F"}}},
      {"256 columns", wide},
      {"long fields",
       {{repeated("&", 100000), repeated("x", 300000) + "\r", repeated("<>", 70000)}}},
      {"many rows", many},
      {"hex escapes, header included", hex_escapes},
      {"long fields of hex escapes",
       {{repeated("_x1", 100000), repeated("&_x1_", 30000) + "_x0041_", "_" + repeated("x", 9)}}},
      {"records around 64 KiB", testing::records_around_64_kib()},
  };
}

// Columns count from 1 with no zero digit: 26 is "Z", 27 is "AA" (1·26+1), 702 is "ZZ" (26·26+26),
// 16384 is "XFD" (24·676+6·26+4), and 0 gives the empty text.
TEST(ColumnName, BijectiveBase26) {
  const std::pair<std::size_t, const char*> cases[] = {
      {0, ""},    {1, "A"},   {2, "B"},    {26, "Z"},   {27, "AA"},   {28, "AB"},
      {52, "AZ"}, {53, "BA"}, {256, "IV"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
  for (auto [column, letters] : cases) EXPECT_EQ(column_name(column), letters) << column;
}

// Each of the four fixed parts must match byte for byte, with no XML declaration before its root
// element.
TEST(XlsxParts, FixedPartsAreExact) {
  EXPECT_EQ(
      xlsx::content_types_xml(),
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
      R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
      R"(</Types>)");
  EXPECT_EQ(
      xlsx::package_rels_xml(),
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
      R"(</Relationships>)");
  EXPECT_EQ(xlsx::workbook_xml(),
            R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
            R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
            R"(<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>)");
  EXPECT_EQ(
      xlsx::workbook_rels_xml(),
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
      R"(</Relationships>)");
}

TEST(XlsxParts, WorksheetIsExact) {
  // Row 2 has no fields and becomes an empty row element, while the empty field B1 is still
  // written as a cell. The CR becomes &#13;, and the LF and the double quotes are written raw.
  Records records = Records::from({{"id", ""}, {}, {"a<b & \"c\"", "x\r\ny"}});
  EXPECT_EQ(
      worksheet_of(records),
      std::string(HEAD) +
          R"(<row r="1"><c r="A1" t="inlineStr"><is><t xml:space="preserve">id</t></is></c>)"
          R"(<c r="B1" t="inlineStr"><is><t xml:space="preserve"></t></is></c></row>)"
          R"(<row r="2"></row>)"
          R"(<row r="3"><c r="A3" t="inlineStr"><is><t xml:space="preserve">a&lt;b &amp; "c"</t></is></c>)"
          R"(<c r="B3" t="inlineStr"><is><t xml:space="preserve">x&#13;)"
          "\n"
          R"(y</t></is></c></row>)" +
          std::string(TAIL));
  // With no records, the worksheet is only the prologue followed by the closing.
  EXPECT_EQ(worksheet_of(Records()), std::string(HEAD) + std::string(TAIL));
}

TEST(XlsxParts, EscapeTextMatchesAPlainReplacement) {
  // "_x", one to four hexadecimal digits and "_" at the start of `rest`.
  auto hex_escape_at = [](std::string_view rest) {
    if (!rest.starts_with("_x")) return false;
    std::size_t digits = 0;
    while (digits < 4 && 2 + digits < rest.size() &&
           std::isxdigit(static_cast<unsigned char>(rest[2 + digits])) != 0) {
      ++digits;
    }
    return digits > 0 && 2 + digits < rest.size() && rest[2 + digits] == '_';
  };
  // Escapes byte by byte and looks ahead for the escape form at each underscore; escape_text must
  // agree with it on every input.
  auto reference = [&hex_escape_at](std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      switch (c) {
        case '_':
          out += hex_escape_at(text.substr(i)) ? "_x005F_" : "_";
          break;
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '\r':
          out += "&#13;";
          break;
        default:
          out += c;
      }
    }
    return out;
  };
  // Neighbours of the special bytes (in value and in bit pattern) as well as the specials.
  const std::string alphabet = "a&<>\r\n\t=?;\"'\x0f\x2e\xa6\xbc\xbe\xff_x0";
  // The fixed seed makes the 2000 random texts, each of 0 to 79 bytes, the same on every run.
  std::mt19937 generator(42);
  for (int round = 0; round < 2000; ++round) {
    std::string text(generator() % 80, ' ');
    for (char& c : text) c = alphabet[generator() % alphabet.size()];
    const std::string out = escaped(text);
    ASSERT_EQ(out, reference(text)) << text;
  }
}

TEST(XlsxParts, WorksheetReadsBackAsTheRecords) {
  for (const RecordsCase& c : record_cases()) {
    SCOPED_TRACE(c.name);
    Records records = Records::from(c.rows);
    std::string xml = worksheet_of(records);
    // Both digit rules of testing::decode_xstring must give the records back.
    for (std::size_t digits : {testing::EXCEL_DIGITS, testing::LIBREOFFICE_DIGITS}) {
      SCOPED_TRACE(digits);
      Rows back;
      ASSERT_NO_THROW(back = parse_worksheet(xml, digits));
      EXPECT_EQ(back, c.rows);
    }
    // worksheet_bound(records) must be at least the size of the written worksheet.
    EXPECT_LE(xml.size(), xlsx::worksheet_bound(records));
  }
}

TEST(XlsxParts, UnderscoresThatBeginAHexEscapeAreEscaped) {
  for (const HexEscapeCase& c : HEX_ESCAPES) {
    SCOPED_TRACE(c.text);
    std::string_view text = c.text;
    const std::string out = escaped(text);
    EXPECT_EQ(out, c.written);
    // A reader of either rule gets the text back; unescaped, the escapes would have changed it.
    EXPECT_EQ(testing::decode_xstring(resolved_entities(out)), text);
    EXPECT_EQ(testing::decode_xstring(resolved_entities(out), testing::LIBREOFFICE_DIGITS), text);
  }
  // The header is a record like any other; an escape's form is looked for within its field only.
  std::string xml = worksheet_of(Records::from({{"_x0041_", "_x4", "1_"}, {"_x0041_"}}));
  EXPECT_NE(xml.find(R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve">_x005F_x0041_<)"),
            std::string::npos);
  EXPECT_NE(xml.find(R"(<t xml:space="preserve">_x4</t></is></c><c r="C1" t="inlineStr">)"
                     R"(<is><t xml:space="preserve">1_<)"),
            std::string::npos);
  EXPECT_NE(xml.find(R"(<c r="A2" t="inlineStr"><is><t xml:space="preserve">_x005F_x0041_<)"),
            std::string::npos);
}

// Whatever the text, a reader of either rule gets it back: random texts of underscores, x, X and
// digits, where escapes begin, end and overlap in every way.
TEST(XlsxParts, EveryTextReadsBackThroughTheHexEscapeRule) {
  // Underscore and lowercase x each appear twice, so escape forms come up often, and '&' mixes
  // entities in among them.
  const std::string alphabet = "__xxX0159aFfZ&";
  std::mt19937 generator(25);
  // 20000 seeded texts, each of 0 to 39 bytes.
  for (int round = 0; round < 20000; ++round) {
    std::string text(generator() % 40, ' ');
    for (char& c : text) c = alphabet[generator() % alphabet.size()];
    const std::string out = escaped(text);
    const std::string xml_text = resolved_entities(out);
    ASSERT_EQ(testing::decode_xstring(xml_text), text) << out;
    ASSERT_EQ(testing::decode_xstring(xml_text, testing::LIBREOFFICE_DIGITS), text) << out;
  }
}

TEST(XlsxParts, WorksheetComesInBoundedChunksWhateverTheBufferSize) {
  for (const RecordsCase& c : record_cases()) {
    SCOPED_TRACE(c.name);
    Records records = Records::from(c.rows);
    const std::string whole = worksheet_of(records);
    // For each buffer size, every part must be non-empty and no longer than that size, and the
    // parts joined must equal the output written with the default chunk size.
    for (std::size_t size : {xlsx::MIN_WORKSHEET_CHUNK, std::size_t{1500}, std::size_t{65536}}) {
      SCOPED_TRACE(size);
      std::string joined;
      bool bounded = true;
      xlsx::write_worksheet(
          records,
          [&](std::string_view part) {
            bounded = bounded && !part.empty() && part.size() <= size;
            joined += part;
          },
          size);
      EXPECT_TRUE(bounded);
      EXPECT_EQ(joined, whole);
    }
  }
}

TEST(XlsxParts, CellReferencesAtColumnBoundaries) {
  Rows rows = numbered_row(256);
  rows.push_back(numbered_row(256)[0]);
  std::string xml = worksheet_of(Records::from(rows));
  // Z to AA is where the letters grow to two, and IV is column 256 on row 2.
  EXPECT_NE(xml.find(R"(<c r="Z1" t="inlineStr"><is><t xml:space="preserve">v26<)"),
            std::string::npos);
  EXPECT_NE(xml.find(R"(<c r="AA1" t="inlineStr"><is><t xml:space="preserve">v27<)"),
            std::string::npos);
  EXPECT_NE(xml.find(R"(<c r="IV2" t="inlineStr"><is><t xml:space="preserve">v256<)"),
            std::string::npos);
}

TEST(XlsxBytes, PackageHoldsTheFiveEntriesInOrder) {
  Records records = Records::from({{"id", "name"}, {"007", "=1+1"}});
  // The clock is read before and after the build, so each entry's date must fall on one of those
  // two local days, which covers a run that crosses midnight.
  std::time_t before = std::time(nullptr);
  std::vector<UnzippedEntry> entries = unpack(records);
  std::time_t after = std::time(nullptr);
  ASSERT_EQ(entries.size(), 5u);

  const std::string_view fixed[] = {xlsx::content_types_xml(), xlsx::package_rels_xml(),
                                    xlsx::workbook_xml(), xlsx::workbook_rels_xml()};
  std::tm low{}, high{};
  localtime_r(&before, &low);
  localtime_r(&after, &high);
  const testing::DosDate today[] = {{low.tm_year + 1900, low.tm_mon + 1, low.tm_mday},
                                    {high.tm_year + 1900, high.tm_mon + 1, high.tm_mday}};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    EXPECT_EQ(entries[i].name, xlsx::ENTRY_NAMES[i]);
    // Method 8 is deflate.
    EXPECT_EQ(entries[i].method, 8);
    testing::DosDate date = testing::dos_date(entries[i].dos_date);
    EXPECT_TRUE(date == today[0] || date == today[1]);
    // The first four entries are the fixed parts; the fifth, checked below, must equal
    // write_worksheet's output for the same records.
    if (i < 4) {
      EXPECT_EQ(entries[i].content, fixed[i]);
    }
  }
  EXPECT_EQ(std::vector<std::string>(std::begin(xlsx::ENTRY_NAMES), std::end(xlsx::ENTRY_NAMES)),
            (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                      "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml"}));
  EXPECT_EQ(entries[4].content, worksheet_of(records));
}

TEST(XlsxBytes, WorksheetEntryReadsBackAsTheRecords) {
  // Read back through the archive, the worksheet must still give every case's records.
  for (const RecordsCase& c : record_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<UnzippedEntry> entries;
    ASSERT_NO_THROW(entries = unpack(Records::from(c.rows)));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(parse_worksheet(entries[4].content), c.rows);
  }
}

TEST(XlsxBytes, ReplacedFieldsLongerThanTheOriginalsAreWritten) {
  // The output is sized from the original texts; a much longer, incompressible replacement must
  // still fit.
  Records original = Records::from({{"a", "b"}, {"1", "2"}});
  std::mt19937 generator(9);
  std::string big(400000, ' ');
  // Random printable bytes from space upward compress poorly.
  for (char& c : big) c = static_cast<char>(' ' + generator() % 95);
  big += "&<>\r";
  // Replacement indexes are field positions counted over all records: 1 is the header's "b", and 3
  // is the "2" in record 2.
  Records replaced = original.with_replacements(FieldReplacements::from({{1, big}, {3, "\r"}}));
  std::vector<UnzippedEntry> entries = unpack(replaced);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(parse_worksheet(entries[4].content), (Rows{{"a", big}, {"1", "\r"}}));
}

TEST(XlsxBytes, TwoExportsUnpackToEqualEntries) {
  // Only names and contents are compared; the entry dates depend on the clock.
  Records records = Records::from(record_cases().back().rows);
  std::vector<UnzippedEntry> first = unpack(records);
  std::vector<UnzippedEntry> second = unpack(records);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].name, second[i].name);
    EXPECT_EQ(first[i].content, second[i].content);
  }
}

TEST(XlsxBytes, SystemUnzipAcceptsThePackage) {
  // Skipped when no unzip command can be found.
  if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no unzip tool";
  Records records = Records::from(record_cases().back().rows);
  Bytes archive = xlsx_bytes(records);
  testing::TempDir dir;
  auto path = dir.write("book.xlsx", archive.view());
  // Returns the command's exit code, or -1 if it did not exit normally.
  auto run = [](const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // -t tests every entry of the archive, and -q suppresses the listing.
  EXPECT_EQ(run("unzip -tq '" + path.string() + "' >/dev/null 2>&1"), 0);
  auto sheet = dir / "sheet1.xml";
  // -p writes the entry to standard output, which is redirected to a file so that the system
  // tool's extraction can be parsed and compared with the records.
  ASSERT_EQ(
      run("unzip -p '" + path.string() + "' xl/worksheets/sheet1.xml > '" + sheet.string() + "'"),
      0);
  EXPECT_EQ(parse_worksheet(testing::read_file(sheet)), record_cases().back().rows);
}

}  // namespace
}  // namespace tessary
