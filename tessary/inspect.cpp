/*
 * Turns the bytes of a file or of standard input into a checked Table. The encoding and delimiter
 * names are validated, and the bytes are size-limited, hashed, decoded and split into records.
 * Those records then run through the content checks. inspect_file and inspect_standard_input only
 * read the bytes and hand them to inspect_bytes. The file's path is attached as the source
 * afterwards, so a Table read from standard input keeps an empty source.
 */
#include "tessary/inspect.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "tessary/checks.h"
#include "tessary/constants.h"
#include "tessary/csv_reader.h"
#include "tessary/decode.h"
#include "tessary/errors.h"
#include "tessary/read.h"
#include "tessary/sha256.h"
#include "tessary/sniff.h"

namespace tessary {

namespace {

// Refuses an unknown encoding or delimiter name; returns the named delimiter's character ('\0'
// for "auto").
char check_choices(std::string_view encoding, std::string_view delimiter) {
  std::optional<char> named = delimiter_char(delimiter);
  if (!is_encoding(encoding) || !named) throw value_error("Unsupported encoding or delimiter.");
  return *named;
}

}  // namespace

Table inspect_file(std::string_view path, std::string_view encoding, std::string_view delimiter) {
  std::filesystem::path source = resolve_path(path);
  // The names are checked before reading, so an unknown name fails without the file being opened;
  // inspect_bytes checks them again on its own.
  check_choices(encoding, delimiter);
  // Reading at most one byte past MAX_BYTES lets inspect_bytes tell a file exactly at the limit
  // from one over it, without reading all of an oversized file.
  Table table = inspect_bytes(read_bounded(source, MAX_BYTES + 1), encoding, delimiter);
  table.source = std::move(source);
  return table;
}

Table inspect_standard_input(std::string_view encoding, std::string_view delimiter) {
  check_choices(encoding, delimiter);
  return inspect_bytes(read_standard_input(MAX_BYTES + 1), encoding, delimiter);
}

Table inspect_bytes(Bytes raw, std::string_view encoding, std::string_view delimiter) {
  const char named = check_choices(encoding, delimiter);
  if (raw.size() > MAX_BYTES) throw value_error("Prototype limit: 10 MiB per file.");
  Table table;
  // The reader rewrites the text in place, and UTF-8 text shares the raw bytes' buffer,
  // so the digest is taken now.
  table.digest = sha256_hex(raw.view());

  Bytes text = decode(std::move(raw), encoding);
  char used = named;
  if (used == '\0') {
    std::optional<char> detected = detect_delimiter_in(text.view());
    if (!detected) throw value_error("Delimiter could not be detected. Select it explicitly.");
    used = *detected;
  }

  table.rows = read_csv(std::move(text), used);
  // A Table needs a first record with at least one field to serve as its header; no records at all
  // fails the same way.
  if (table.rows.empty() || table.rows.field_count(0) == 0)
    throw value_error("Empty file or missing header.");

  IssueLog log = check_records(table.rows);
  table.encoding = std::string(encoding);
  table.delimiter = used;
  table.issues = std::move(log.issues);
  table.counts = std::move(log.counts);
  table.tally = std::move(log.tally);
  return table;
}

}  // namespace tessary
