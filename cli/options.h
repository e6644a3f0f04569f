// The command line's options, parsed with glibc's getopt_long.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessary::cli {

// The input that names standard input (as for cat, also after "--"); a file of that name is "./-".
inline constexpr std::string_view STANDARD_INPUT = "-";

struct Options {
  std::string input = {};  // empty when absent or given empty; STANDARD_INPUT for standard input
  bool gui = false;
  bool version = false;  // --version was reached; parsing stopped there
  bool help = false;     // -h/--help was reached; parsing stopped there
  std::string encoding = "utf-8-sig";
  std::string delimiter = "auto";
  std::string out = {};  // empty when absent or given empty: no export
  std::string format = "xlsx";
  std::vector<std::string> decimal_columns = {};  // in the order given, repeats kept
  char output_delimiter = ',';                    // the character of the delimiter named
  bool neutralize_formulas = false;
  friend bool operator==(const Options&, const Options&) = default;
};

struct ParseResult {
  Options opts;
  std::string error;  // empty on success, otherwise one line without the program name
};

// Parses `args` (without the program name). A value follows its option as the next argument or
// after "="; "--" ends the options; long options may be shortened to a unique prefix, an exact
// name always winning; a single-value option given twice keeps its last value. Parsing stops at
// -h/--help or --version. An unknown or ambiguous option, a missing value (also a next argument
// that looks like an option), a value outside the option's choices, a value given to a flag or a
// second positional argument sets `error`, and `opts` is then not to be used. Touches no file
// and prints nothing; safe to call repeatedly.
ParseResult parse_options(const std::vector<std::string>& args);

// The one-line usage summary, without a line break.
std::string_view usage_line();

// The full help: usage, description, arguments and options with their choices and defaults.
// Ends with a line break.
std::string help_text();

}  // namespace tessary::cli
