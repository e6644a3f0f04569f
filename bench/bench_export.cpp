// Export benchmarks on every generated input, from the Table that inspect_file makes of it:
// the whole workbook (xlsx_bytes) and its two halves, building the worksheet XML and compressing
// it into the archive; the CSV writer; and the transform, without and with PT decimal columns.
// Every benchmark first checks its result once (the workbook is unpacked with zlib and its cells
// read back, the CSV is parsed back) and is skipped with an error when it is wrong.
// The worst cases of an export (bench/input.h) are timed whole but for the file: the transform
// with every decimal column they name, then the workbook or the CSV.
// Throughput is per byte of the input file, so every figure compares with the inspection's.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/checked.h"
#include "bench/input.h"
#include "support/unzip.h"
#include "support/xstring.h"
#include "tessary/checks.h"
#include "tessary/csv_reader.h"
#include "tessary/csv_writer.h"
#include "tessary/errors.h"
#include "tessary/inspect.h"
#include "tessary/internal/xlsx_parts.h"
#include "tessary/internal/zip.h"
#include "tessary/transform.h"
#include "tessary/xlsx.h"

namespace {

using tessary::bench::Input;
using tessary::bench::Variant;

struct Case {
  Input input;
  std::optional<tessary::Table> table;  // empty when the inspection failed
  std::string failure;
  mutable std::map<std::string, std::string> verdicts;  // per benchmark: empty when checked fine
  mutable std::string worksheet;                        // built once, for the compression benchmark
};

using tessary::bench::Check;
using tessary::bench::set_rates;

// The case's inspection must have succeeded; then as tessary::bench::checked.
bool checked(benchmark::State& state, const Case& c, const char* key,
             const std::function<Check()>& check) {
  if (!c.table) {
    state.SkipWithError(("inspection failed: " + c.failure).c_str());
    return false;
  }
  return tessary::bench::checked(state, c.verdicts, key, check);
}

// --- Reading the archive back ---

// The archive's entries by name, read by the tests' strict ZIP reader, which throws on any fault.
std::map<std::string, std::string> entries_of(std::string_view zip) {
  std::map<std::string, std::string> entries;
  for (tessary::testing::UnzippedEntry& e : tessary::testing::unzip(zip))
    entries.emplace(std::move(e.name), std::move(e.content));
  return entries;
}

std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    auto end = s.find(';', i);
    std::string_view ref = s.substr(i, end - i + 1);
    out += ref == "&amp;" ? '&' : ref == "&lt;" ? '<' : ref == "&gt;" ? '>' : '\r';
    i = end;
  }
  return out;
}

// The worksheet holds one row per record and one inline-string cell per field, whose texts read
// back as the fields, in order, as a spreadsheet program reads them.
Check worksheet_holds(std::string_view xml, const tessary::Records& rows) {
  if (!xml.starts_with(tessary::xlsx::WORKSHEET_HEAD) ||
      !xml.ends_with(tessary::xlsx::WORKSHEET_TAIL))
    return "worksheet head or tail wrong";
  std::size_t row_tags = 0;
  for (auto at = xml.find("<row "); at != std::string_view::npos; at = xml.find("<row ", at + 1))
    ++row_tags;
  if (row_tags != rows.size()) return "wrong number of rows in the worksheet";
  constexpr std::string_view open = "<t xml:space=\"preserve\">";
  std::size_t at = 0, field = 0;
  for (; (at = xml.find(open, at)) != std::string_view::npos; ++field) {
    at += open.size();
    auto end = xml.find("</t>", at);
    if (field >= rows.total_fields() ||
        tessary::testing::decode_xstring(unescape(xml.substr(at, end - at))) != rows.field(field))
      return "a cell differs from its field";
    at = end;
  }
  return field == rows.total_fields() ? "" : "wrong number of cells in the worksheet";
}

std::string build_worksheet(const tessary::Records& rows) {
  std::string xml;
  tessary::xlsx::write_worksheet(rows, [&xml](std::string_view chunk) { xml += chunk; });
  return xml;
}

// --- Benchmarks ---

void bm_xlsx_bytes(benchmark::State& state, const Case& c) {
  if (!checked(state, c, "xlsx_bytes", [&] {
        const tessary::Records& rows = c.table->rows;
        tessary::Bytes zip = tessary::xlsx_bytes(rows);
        auto entries = entries_of(zip.view());
        if (entries.size() != tessary::xlsx::ENTRY_NAMES.size())
          return Check("the workbook does not unpack into its five entries");
        if (zip.size() >= tessary::xlsx::worksheet_bound(rows))
          return Check("the workbook is not smaller than its worksheet");
        return worksheet_holds(entries["xl/worksheets/sheet1.xml"], rows);
      }))
    return;
  for (auto _ : state) {
    tessary::Bytes zip = tessary::xlsx_bytes(c.table->rows);
    benchmark::DoNotOptimize(zip.data());
  }
  set_rates(state, c.input);
}

// Building the worksheet XML alone: its chunks are handed to a sink that only counts them.
void bm_xlsx_worksheet(benchmark::State& state, const Case& c) {
  if (!checked(state, c, "xlsx_worksheet",
               [&] { return worksheet_holds(build_worksheet(c.table->rows), c.table->rows); }))
    return;
  std::size_t size = 0;
  for (auto _ : state) {
    size = 0;
    tessary::xlsx::write_worksheet(c.table->rows, [&size](std::string_view chunk) {
      benchmark::DoNotOptimize(chunk.data());
      size += chunk.size();
    });
  }
  set_rates(state, c.input);
  state.counters["xml_MB"] = static_cast<double>(size) / 1e6;
}

// Compressing the ready worksheet into an archive entry alone, in the writer's own chunks. The
// worksheet is read here from one large string, out of cache, while xlsx_bytes compresses each
// chunk just after building it; so this half and xlsx_worksheet add up to more than the whole.
void bm_xlsx_deflate(benchmark::State& state, const Case& c) {
  std::string& xml = c.worksheet;
  constexpr std::string_view name = "xl/worksheets/sheet1.xml";
  auto compress = [&] {
    tessary::BytesOutput out(tessary::zip_bound(1, name.size(), xml.size()));
    tessary::ZipWriter zip(out);
    tessary::ZipWriter::Entry entry = zip.begin_entry(name);
    for (std::size_t at = 0; at < xml.size(); at += tessary::xlsx::WORKSHEET_CHUNK)
      entry.write(std::string_view(xml).substr(at, tessary::xlsx::WORKSHEET_CHUNK));
    entry.finish();
    zip.finish();
    return out.take();
  };
  if (!checked(state, c, "xlsx_deflate", [&] {
        xml = build_worksheet(c.table->rows);
        tessary::Bytes zip = compress();
        auto entries = entries_of(zip.view());
        return entries.size() == 1 && entries[std::string(name)] == xml
                   ? Check()
                   : Check("the compressed worksheet does not unpack to itself");
      }))
    return;
  std::size_t packed = 0;
  for (auto _ : state) {
    tessary::Bytes zip = compress();
    packed = zip.size();
    benchmark::DoNotOptimize(zip.data());
  }
  set_rates(state, c.input);
  state.counters["ratio_%"] = 100.0 * static_cast<double>(packed) / static_cast<double>(xml.size());
}

void bm_csv_bytes(benchmark::State& state, const Case& c) {
  if (!checked(state, c, "csv_bytes", [&] {
        const tessary::Records& rows = c.table->rows;
        bool guarded = false;
        try {
          (void)tessary::csv_bytes(rows, ',', false);
        } catch (const tessary::value_error&) {
          guarded = true;
        }
        if (guarded != (c.input.issues.formula_like > 0))
          return Check("the formula guard did not decide as expected");
        tessary::Bytes out = tessary::csv_bytes(rows, ',', true);
        std::string_view text = out.view();
        if (!text.starts_with("\xEF\xBB\xBF") || !text.ends_with("\r\n"))
          return Check("no byte-order mark or no final CR LF");
        text.remove_prefix(3);
        tessary::Bytes copy(text.size());
        copy.append(text);
        tessary::Records back = tessary::read_csv(std::move(copy), ',');
        if (back.size() != rows.size() || back.total_fields() != rows.total_fields())
          return Check("the CSV reads back with other dimensions");
        for (std::size_t i = 0; i < rows.total_fields(); ++i) {
          std::string_view f = rows.field(i);
          std::string want(tessary::formula_like(f) ? "'" : "");
          want += f;
          if (back.field(i) != want) return Check("a field reads back changed");
        }
        return Check();
      }))
    return;
  for (auto _ : state) {
    tessary::Bytes out = tessary::csv_bytes(c.table->rows, ',', true);
    benchmark::DoNotOptimize(out.data());
  }
  set_rates(state, c.input);
}

void bm_transform_plain(benchmark::State& state, const Case& c) {
  if (!checked(state, c, "transform_plain", [&] {
        return tessary::transform(*c.table) == c.table->rows ? Check() : Check("records changed");
      }))
    return;
  // Without decimal columns the result shares every field with the table, so this times the
  // gate alone; a byte rate would mean nothing here.
  for (auto _ : state) {
    tessary::Records out = tessary::transform(*c.table);
    benchmark::DoNotOptimize(out.size());
  }
}

// "1.234,56" → "1234.56", as the transform must write it.
std::string plain_decimal(std::string_view pt) {
  std::string out;
  for (char ch : pt)
    if (ch != '.') out += ch == ',' ? '.' : ch;
  return out;
}

void bm_transform_decimals(benchmark::State& state, const Case& c) {
  const auto columns = tessary::bench::standard_decimal_columns();
  if (!checked(state, c, "transform_decimals", [&] {
        const tessary::Records& rows = c.table->rows;
        std::vector<std::size_t> positions;
        for (std::size_t col = 0; col < rows[0].size(); ++col)
          if (std::find(columns.begin(), columns.end(), rows[0][col]) != columns.end())
            positions.push_back(col);
        if (positions.size() != columns.size()) return Check("decimal columns not in the header");
        tessary::Records out = tessary::transform(*c.table, columns);
        if (out.size() != rows.size()) return Check("wrong record count");
        for (std::size_t r = 0; r < rows.size(); ++r)
          for (std::size_t col = 0; col < rows[r].size(); ++col) {
            bool decimal =
                r > 0 && std::find(positions.begin(), positions.end(), col) != positions.end();
            std::string want = decimal ? plain_decimal(rows[r][col]) : std::string(rows[r][col]);
            if (out[r][col] != want) return Check("a field is not transformed as expected");
          }
        return Check();
      }))
    return;
  for (auto _ : state) {
    tessary::Records out = tessary::transform(*c.table, columns);
    benchmark::DoNotOptimize(out.size());
  }
  set_rates(state, c.input);
}

// The records after the transform are the table's, with every PT decimal of a data record
// rewritten where the input names decimal columns (all of its columns, in the worst case).
Check transformed_as_expected(const Case& c, const tessary::Records& out) {
  const tessary::Records& rows = c.table->rows;
  if (out.size() != rows.size() || out.total_fields() != rows.total_fields())
    return "the transform changed the dimensions";
  const bool decimals = !tessary::bench::decimal_columns(c.input.variant).empty();
  for (std::size_t i = 0; i < rows.total_fields(); ++i) {
    const bool data = i >= rows.field_count(0);
    std::string want = data && decimals ? plain_decimal(rows.field(i)) : std::string(rows.field(i));
    if (out.field(i) != want) return "a field is not transformed as expected";
  }
  return "";
}

void bm_export_xlsx(benchmark::State& state, const Case& c) {
  const auto columns = tessary::bench::decimal_columns(c.input.variant);
  if (!checked(state, c, "export_xlsx", [&] {
        tessary::Records out = tessary::transform(*c.table, columns);
        if (Check wrong = transformed_as_expected(c, out); !wrong.empty()) return wrong;
        tessary::Bytes zip = tessary::xlsx_bytes(out);
        auto entries = entries_of(zip.view());
        if (entries.size() != tessary::xlsx::ENTRY_NAMES.size())
          return Check("the workbook does not unpack into its five entries");
        return worksheet_holds(entries["xl/worksheets/sheet1.xml"], out);
      }))
    return;
  for (auto _ : state) {
    tessary::Bytes zip = tessary::xlsx_bytes(tessary::transform(*c.table, columns));
    benchmark::DoNotOptimize(zip.data());
  }
  set_rates(state, c.input);
}

void bm_export_csv(benchmark::State& state, const Case& c) {
  const auto columns = tessary::bench::decimal_columns(c.input.variant);
  if (!checked(state, c, "export_csv", [&] {
        tessary::Records out = tessary::transform(*c.table, columns);
        if (Check wrong = transformed_as_expected(c, out); !wrong.empty()) return wrong;
        tessary::Bytes csv = tessary::csv_bytes(out, ',', false);
        std::string_view text = csv.view();
        if (!text.starts_with("\xEF\xBB\xBF")) return Check("no byte-order mark");
        text.remove_prefix(3);
        tessary::Bytes copy(text.size());
        copy.append(text);
        return tessary::read_csv(std::move(copy), ',') == out ? Check()
                                                              : Check("the CSV reads back changed");
      }))
    return;
  for (auto _ : state) {
    tessary::Bytes csv = tessary::csv_bytes(tessary::transform(*c.table, columns), ',', false);
    benchmark::DoNotOptimize(csv.data());
  }
  set_rates(state, c.input);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  tessary::bench::InputFiles files;
  std::vector<Case> cases;
  // The worst cases name their delimiter: a file of empty fields gives detection no evidence.
  auto inspected = [&files](tessary::bench::Variant v) {
    Case c{tessary::bench::generate(v), std::nullopt, {}, {}, {}};
    try {
      const char* delimiter = c.input.delimiter == ';' ? "semicolon" : "auto";
      c.table = tessary::inspect_file(files.write(c.input).string(), "utf-8-sig", delimiter);
    } catch (const std::exception& e) {
      c.failure = e.what();
    }
    return c;
  };
  for (auto v : tessary::bench::VARIANTS) cases.push_back(inspected(v));
  std::vector<Case> worst_cases;
  for (auto v : tessary::bench::WORST_CASES) worst_cases.push_back(inspected(v));

  using Fn = void (*)(benchmark::State&, const Case&);
  const std::pair<const char*, Fn> benches[] = {
      {"xlsx_bytes", bm_xlsx_bytes},           {"xlsx_worksheet", bm_xlsx_worksheet},
      {"xlsx_deflate", bm_xlsx_deflate},       {"csv_bytes", bm_csv_bytes},
      {"transform_plain", bm_transform_plain},
  };
  auto add = [](std::string name, Fn fn, const Case& c) {
    auto unit = name == "transform_plain" ? benchmark::kMicrosecond : benchmark::kMillisecond;
    name += "/";
    name += tessary::bench::variant_name(c.input.variant);
    benchmark::RegisterBenchmark(name.c_str(), fn, std::cref(c))->UseRealTime()->Unit(unit);
  };
  for (const auto& [name, fn] : benches)
    for (const Case& c : cases) add(name, fn, c);
  // Only the standard file has PT decimal columns.
  for (const Case& c : cases)
    if (c.input.variant == Variant::standard) add("transform_decimals", bm_transform_decimals, c);
  for (const Case& c : worst_cases) {
    add("export_xlsx", bm_export_xlsx, c);
    add("export_csv", bm_export_csv, c);
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
