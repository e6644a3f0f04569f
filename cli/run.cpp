#include "cli/run.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/hand_over.h"
#include "cli/options.h"
#include "tessary/tessary.h"

namespace tessary::cli {
namespace {

// The export's target that would be standard output, as input - is standard input.
constexpr std::string_view STANDARD_OUTPUT = "-";

// Hands over to the desktop program beside this one, which takes the process over; returns only
// when it is not installed or cannot start, with status 2.
int open_window(std::ostream& out, std::ostream& err) {
  out.flush();
  err.flush();
  try {
    const std::filesystem::path window = desktop_program(own_program_file());
    std::error_code error;
    if (!std::filesystem::exists(window, error) && !error) {
      // The command line installed alone (a server, the command line's own package).
      err << usage_line() << "\ntessary: the window (" << window.filename().string()
          << ") is not installed; name a file to inspect\n";
      return 2;
    }
    open_desktop_window(window);
  } catch (const std::system_error& e) {
    err << "Error: " << e.what() << "\n";
  }
  return 2;
}

// Inspects and exports; returns the complete text for standard output and the exit status.
int inspect_and_export(const Options& opts, std::string& text) {
  Table table = opts.input == STANDARD_INPUT
                    ? inspect_standard_input(opts.encoding, opts.delimiter)
                    : inspect_file(opts.input, opts.encoding, opts.delimiter);
  Report report = table.report();
  if (!opts.out.empty()) {
    report.exported = export_file(table, opts.out, opts.format, opts.decimal_columns,
                                  opts.output_delimiter, opts.neutralize_formulas);
  }
  text = report_text(report) + "\n";
  return table.valid() ? 0 : 2;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ParseResult parsed = parse_options(args);
  if (!parsed.error.empty()) {
    err << usage_line() << "\ntessary: " << parsed.error << "\n";
    return 2;
  }
  const Options& opts = parsed.opts;
  if (opts.help) {
    out << help_text();
    return 0;
  }
  if (opts.version) {
    out << VERSION << "\n";
    return 0;
  }
  if (opts.gui || opts.input.empty()) return open_window(out, err);
  if (opts.out == STANDARD_OUTPUT) {
    // Standard output is the report's; an export there would be mixed into it.
    err << "Error: --out -: standard output carries the report; name a file for the export\n";
    return 2;
  }

  std::string text;
  int status = 2;
  if (!run_showing_failure([&] { status = inspect_and_export(opts, text); },
                           [&](const char* message) { err << "Error: " << message << "\n"; }))
    return 2;
  out << text;
  return status;
}

void end_unexpected_failure() noexcept {
  std::cout.flush();
  std::cerr << "tessary: unexpected failure";
  try {
    if (std::exception_ptr failure = std::current_exception()) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    std::cerr << ": " << e.what();
  } catch (...) {
  }
  std::cerr << std::endl;
  std::_Exit(1);
}

}  // namespace tessary::cli
