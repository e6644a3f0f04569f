// The program's library: inspection of one CSV file and its conversion to new output files.
//
// The front ends include this header only. Its lines follow the pipeline: an inspection reads,
// decodes, detects, parses, checks and reports; an export transforms, encodes as a workbook or a
// CSV file, saves and sums up. What only the library itself uses lives under tessary/internal/.
#pragma once

// Kept in pipeline order rather than sorted.
// clang-format off
// Shared by every stage.
#include "tessary/constants.h"  // VERSION, the limits, ENCODINGS and DELIMITERS
#include "tessary/errors.h"     // value_error, and the operating-system failures
#include "tessary/records.h"    // Records: the fields of every record, stored compactly
#include "tessary/utf8.h"       // continuation bytes, code-point counts, encoding one code point
#include "tessary/report.h"     // the issue record, the report and export summary, the report text
#include "tessary/issue_codes.h"  // each issue code's severity and explanation
#include "tessary/table.h"      // Table and the issues of an inspection

// Inspection: from a path to a Table.
#include "tessary/inspect.h"     // inspect_file, the whole inspection; inspect_bytes after reading
#include "tessary/read.h"        // resolve_path and read_bounded: the input, opened for reading
#include "tessary/sha256.h"      // sha256_hex: the digest of the raw bytes
#include "tessary/decode.h"      // decode: UTF-8, Windows-1252 or UTF-16 into UTF-8
#include "tessary/sniff.h"       // detect_delimiter over the first code points
#include "tessary/delimiter_fit.h"  // consistent_delimiters: what to suggest when none is detected
#include "tessary/csv_reader.h"  // read_csv: the strict reader, under the limits
#include "tessary/unicode.h"     // whitespace, UTF-16 length and case folding for the checks
#include "tessary/checks.h"      // formula_like and check_records: the content checks

// Export: from a Table to a new output file.
#include "tessary/transform.h"   // transform: check_exportable, then rewrite_pt_decimals
#include "tessary/xlsx.h"        // xlsx_bytes: the text-only workbook; save_xlsx streams it
#include "tessary/csv_writer.h"  // csv_bytes: the normalised CSV and its formula guard
#include "tessary/save.h"        // save_new: the one way a file is written, always a new one
#include "tessary/export.h"      // export_file, the whole export, and its summary
// clang-format on
