// getopt_long does the matching (exact names first, then unique prefixes, "=" or the next argument
// as the value, "--"); this file adds what it lacks: choices, a second positional, a next
// argument that is really the following option, and its own error lines.
//
// getopt_long keeps its state in globals: optind is reset to 0 before every parse so that it
// reinitialises, and opterr plus the ':' of the option string keep glibc from printing.
#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tessary/constants.h"

namespace tessary::cli {
namespace {

enum OptionId : int {
  OPT_HELP = 'h',
  OPT_GUI = 256,
  OPT_VERSION,
  OPT_ENCODING,
  OPT_DELIMITER,
  OPT_OUT,
  OPT_FORMAT,
  OPT_DECIMAL_COLUMN,
  OPT_OUTPUT_DELIMITER,
  OPT_NEUTRALIZE_FORMULAS,
};

const ::option LONG_OPTIONS[] = {
    {"gui", no_argument, nullptr, OPT_GUI},
    {"version", no_argument, nullptr, OPT_VERSION},
    {"encoding", required_argument, nullptr, OPT_ENCODING},
    {"delimiter", required_argument, nullptr, OPT_DELIMITER},
    {"out", required_argument, nullptr, OPT_OUT},
    {"format", required_argument, nullptr, OPT_FORMAT},
    {"decimal-column", required_argument, nullptr, OPT_DECIMAL_COLUMN},
    {"output-delimiter", required_argument, nullptr, OPT_OUTPUT_DELIMITER},
    {"neutralize-formulas", no_argument, nullptr, OPT_NEUTRALIZE_FORMULAS},
    {"help", no_argument, nullptr, OPT_HELP},
    {nullptr, 0, nullptr, 0},
};

constexpr std::string_view OPTION_STRING = "-:h";  // '-': positionals in order; ':' quiet

constexpr std::string_view FORMATS[] = {"xlsx", "csv"};

std::vector<std::string_view> delimiter_names(bool with_auto) {
  std::vector<std::string_view> names;
  for (const auto& [name, ch] : DELIMITERS)
    if (with_auto || ch != '\0') names.push_back(name);
  return names;
}

std::span<const std::string_view> choices_of(int id) {
  static const std::vector<std::string_view> input_delimiters = delimiter_names(true);
  static const std::vector<std::string_view> output_delimiters = delimiter_names(false);
  switch (id) {
    case OPT_ENCODING:
      return ENCODINGS;
    case OPT_DELIMITER:
      return input_delimiters;
    case OPT_FORMAT:
      return FORMATS;
    case OPT_OUTPUT_DELIMITER:
      return output_delimiters;
    default:
      return {};
  }
}

const ::option* option_by_id(int id) {
  for (const ::option* o = LONG_OPTIONS; o->name != nullptr; ++o)
    if (o->val == id) return o;
  return nullptr;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string long_name(int id) { return quoted("--" + std::string(option_by_id(id)->name)); }

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "-5", "-1.5" or "-.5"
bool is_negative_number(std::string_view s) {
  if (s.size() < 2 || s[0] != '-') return false;
  std::string_view rest = s.substr(1);
  std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return all_digits(rest);
  return all_digits(rest.substr(0, dot)) && dot + 1 < rest.size() &&
         all_digits(rest.substr(dot + 1));
}

// getopt_long takes "--out --format" as --out with the value "--format"; such a value is taken
// for the next option instead, so --out counts as having no value.
bool looks_like_option(std::string_view s) {
  return s.size() > 1 && s[0] == '-' && !is_negative_number(s) &&
         s.find(' ') == std::string_view::npos;
}

// The error line for a long option getopt_long did not accept (`element` is the whole argument).
std::string unmatched_long_option(std::string_view element) {
  std::string_view name = element.substr(2, element.find('=') - 2);
  std::string possibilities;
  int matches = 0;
  for (const ::option* o = LONG_OPTIONS; o->name != nullptr; ++o) {
    if (std::string_view(o->name).starts_with(name)) {
      ++matches;
      possibilities += " " + quoted("--" + std::string(o->name));
    }
  }
  if (matches > 1)
    return "option " + quoted(element) + " is ambiguous; possibilities:" + possibilities;
  return "unrecognized option " + quoted(element);
}

// Checks and stores the value of option `id`; returns the error line, empty when accepted.
std::string take_value(Options& opts, int id, std::string_view value) {
  std::span<const std::string_view> choices = choices_of(id);
  if (!choices.empty()) {
    bool allowed = false;
    std::string list;
    for (std::string_view choice : choices) {
      allowed = allowed || choice == value;
      list += (list.empty() ? "" : ", ") + quoted(choice);
    }
    if (!allowed)
      return "invalid value " + quoted(value) + " for " + long_name(id) + "; choose from " + list;
  }
  switch (id) {
    case OPT_ENCODING:
      opts.encoding = value;
      break;
    case OPT_DELIMITER:
      opts.delimiter = value;
      break;
    case OPT_OUT:
      opts.out = value;
      break;
    case OPT_FORMAT:
      opts.format = value;
      break;
    case OPT_DECIMAL_COLUMN:
      opts.decimal_columns.emplace_back(value);
      break;
    case OPT_OUTPUT_DELIMITER:
      opts.output_delimiter = *delimiter_char(value);  // the choices are names with a character
      break;
    default:
      break;
  }
  return {};
}

// The help stays within 80 columns, as terminals and GNU's programs keep it (its texts are ASCII,
// so a byte is a column).
constexpr std::size_t HELP_WIDTH = 80;
constexpr std::size_t DESCRIPTION_COLUMN = 24;

// One option: its invocation, then its description from DESCRIPTION_COLUMN on (on the next line
// when the invocation is too long), wrapped at spaces, each further line indented as the first.
void add_help_entry(std::string& text, std::string_view invocation,
                    const std::string& description) {
  std::string line = "  " + std::string(invocation);
  if (line.size() + 2 > DESCRIPTION_COLUMN) {
    text += line + "\n";
    line.clear();
  }
  line.resize(DESCRIPTION_COLUMN, ' ');
  std::size_t words_on_line = 0;
  for (std::size_t start = 0; start < description.size();) {
    std::size_t end = std::min(description.find(' ', start), description.size());
    const std::string_view word = std::string_view(description).substr(start, end - start);
    if (words_on_line > 0 && line.size() + 1 + word.size() > HELP_WIDTH) {
      text += line + "\n";
      line.assign(DESCRIPTION_COLUMN, ' ');
      words_on_line = 0;
    }
    if (words_on_line++ > 0) line += ' ';
    line += word;
    start = end + 1;
  }
  text += line + "\n";
}

std::string choice_set(std::span<const std::string_view> choices) {
  std::string set = "{";
  for (std::string_view choice : choices) set += (set.size() > 1 ? "," : "") + std::string(choice);
  return set + "}";
}

}  // namespace

ParseResult parse_options(const std::vector<std::string>& args) {
  // getopt_long wants mutable C strings and may reorder them, so it works on copies.
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.emplace_back("tessary");
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  ParseResult result;
  Options& opts = result.opts;
  int positionals = 0;
  auto positional = [&](std::string_view value) {
    if (++positionals > 1)
      result.error = "unexpected second input " + quoted(value) + "; only one file is inspected";
    else
      opts.input = value;
  };

  opterr = 0;
  optind = 0;
  while (result.error.empty()) {
    int id = getopt_long(argc, argv.data(), OPTION_STRING.data(), LONG_OPTIONS, nullptr);
    if (id == -1) break;
    switch (id) {
      case 1:
        positional(optarg);
        break;
      case OPT_HELP:
        opts.help = true;
        return result;
      case OPT_VERSION:
        opts.version = true;
        return result;
      case OPT_GUI:
        opts.gui = true;
        break;
      case OPT_NEUTRALIZE_FORMULAS:
        opts.neutralize_formulas = true;
        break;
      case ':':
        // A value given to a flag ("--gui=1") comes here from the getopt_long of MinGW-w64, which
        // is BSD's, and as '?' from glibc's.
        if (option_by_id(optopt)->has_arg == no_argument)
          result.error = "option " + long_name(optopt) + " takes no value";
        else
          result.error = "option " + long_name(optopt) + " requires a value";
        break;
      case '?':
        if (optopt == 0)
          result.error = unmatched_long_option(argv[optind - 1]);
        else if (option_by_id(optopt) != nullptr)
          result.error = "option " + long_name(optopt) + " takes no value";
        else
          result.error = "unrecognized option " + quoted("-" + std::string(1, char(optopt)));
        break;
      default:
        // A value from the next argument is that argument itself; one after "=" points into
        // the option's own argument.
        if (optarg == argv[optind - 1] && looks_like_option(optarg))
          result.error = "option " + long_name(id) + " requires a value";
        else
          result.error = take_value(opts, id, optarg);
        break;
    }
  }
  // After "--" getopt_long stops; the rest are positionals whatever they look like.
  for (; optind < argc && result.error.empty(); ++optind) positional(argv[optind]);
  return result;
}

std::string_view usage_line() {
  return "usage: tessary [-h] [--gui] [--version] [options] [--] [input]";
}

std::string help_text() {
  const Options defaults;
  std::string text = std::string(usage_line()) + "\n\n";
  text += "Tessary \u2014 local inspection and conversion without type inference.\n\n";
  text +=
      "Prints the diagnostic report of the input as JSON. Exit status 0 when its\n"
      "structure is sound, 2 when it has structural errors or on any failure. The\n"
      "input is read to its end first (a FIFO without a writer waits for one).\n\n";
  text += "arguments:\n";
  add_help_entry(text, "input", "the CSV file to inspect, or - for standard input");
  text += "\noptions:\n";
  add_help_entry(text, "-h, --help", "print this help and exit");
  add_help_entry(text, "--gui", "open the desktop window instead of inspecting");
  add_help_entry(text, "--version", "print the version and exit");
  add_help_entry(text, "--encoding " + choice_set(choices_of(OPT_ENCODING)),
                 "encoding of the input (default: " + defaults.encoding + ")");
  add_help_entry(
      text, "--delimiter " + choice_set(choices_of(OPT_DELIMITER)),
      "field delimiter of the input, auto to detect it (default: " + defaults.delimiter + ")");
  add_help_entry(text, "--out PATH", "export to PATH, a new file (default: no export)");
  add_help_entry(text, "--format " + choice_set(choices_of(OPT_FORMAT)),
                 "export format (default: " + defaults.format + ")");
  add_help_entry(text, "--decimal-column NAME",
                 "header of a column whose PT decimals the export rewrites; repeatable");
  add_help_entry(text, "--output-delimiter " + choice_set(choices_of(OPT_OUTPUT_DELIMITER)),
                 "delimiter of a CSV export (default: " +
                     std::string(delimiter_name(defaults.output_delimiter)) + ")");
  add_help_entry(text, "--neutralize-formulas",
                 "prefix formula-like cells of a CSV export with an apostrophe");
  text += "\nLong options may be shortened to a unique prefix; \"--\" ends the options.\n";
  text +=
      "An input of - reads standard input, also after \"--\" (a file named - is ./-);\n"
      "from a terminal it reads until the end of input (Ctrl+D, or Ctrl+Z and Enter on\n"
      "Windows), as cat does.\n";
  return text;
}

}  // namespace tessary::cli
