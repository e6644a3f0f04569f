/*
 * Tests the command line. parse_options must turn arguments into an Options value or into exactly
 * one error line, and it must carry no state from one parse to the next. The help text must list
 * every option in order, within 80 columns. run must choose the exit status and which stream gets
 * the output. desktop_program must place the window program beside the command's own file.
 * Accepted cases compare the whole Options, and refused cases compare only the error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/hand_over.h"
#include "cli/options.h"
#include "cli/run.h"
#include "tessary/constants.h"

namespace tessary::cli {

// Found by argument lookup in this namespace, so gtest prints a readable Options when an EXPECT_EQ
// fails. output_delimiter is printed as a number so that a tab or a control character stays
// visible.
void PrintTo(const Options& o, std::ostream* os) {
  *os << "{input=" << ::testing::PrintToString(o.input) << " gui=" << o.gui
      << " version=" << o.version << " help=" << o.help << " encoding=" << o.encoding
      << " delimiter=" << o.delimiter << " out=" << ::testing::PrintToString(o.out)
      << " format=" << o.format
      << " decimal_columns=" << ::testing::PrintToString(o.decimal_columns)
      << " output_delimiter=" << int{o.output_delimiter} << " neutralize=" << o.neutralize_formulas
      << "}";
}

namespace {

using Args = std::vector<std::string>;

// Members left out of `expected` keep their defaults, so each case also checks that no other
// option was set.
struct Accepted {
  Args args;
  Options expected;
};

// An empty value such as "--out=" or "--out" "" leaves the option at its default. An empty input
// argument counts as no input.
TEST(ParseOptions, AcceptsTheFullSyntax) {
  const Accepted cases[] = {
      {{}, {}},
      {{"vendas.csv"}, {.input = "vendas.csv"}},
      // unique prefixes, with the value as the next argument or after "="
      {{"--enc", "cp1252", "a.csv"}, {.input = "a.csv", .encoding = "cp1252"}},
      {{"--outp=semicolon"}, {.output_delimiter = ';'}},
      {{"--output", "tab"}, {.output_delimiter = '\t'}},
      {{"--g"}, {.gui = true}},
      {{"--n"}, {.neutralize_formulas = true}},
      {{"--dec", "x"}, {.decimal_columns = {"x"}}},
      {{"--deli=pipe"}, {.delimiter = "pipe"}},
      {{"--f", "csv"}, {.format = "csv"}},
      // an exact name wins over the longer option it is a prefix of
      {{"--out", "x"}, {.out = "x"}},
      {{"--out=relatorio.xlsx"}, {.out = "relatorio.xlsx"}},
      {{"--out="}, {}},
      {{"--out", ""}, {}},
      {{"--", "-weird.csv"}, {.input = "-weird.csv"}},
      {{"--gui", "--", "--out"}, {.input = "--out", .gui = true}},
      // "-" is standard input, also after "--"; a file of that name is "./-"
      {{"-"}, {.input = "-"}},
      {{"--", "-"}, {.input = "-"}},
      {{"-", "--enc", "cp1252"}, {.input = "-", .encoding = "cp1252"}},
      {{"./-"}, {.input = "./-"}},
      {{""}, {}},
      {{"a.csv", "--gui", "--delimiter", "semicolon"},
       {.input = "a.csv", .gui = true, .delimiter = "semicolon"}},
      // repeatable option, also abbreviated, repeats kept in order
      {{"--decimal-column", "preco", "--dec=valor", "--decimal", "preco"},
       {.decimal_columns = {"preco", "valor", "preco"}}},
      {{"--decimal-column="}, {.decimal_columns = {""}}},
      // a single-value option given twice keeps its last value
      {{"--format", "csv", "--format=xlsx"}, {.format = "xlsx"}},
      {{"--enc", "cp1252", "--encoding", "utf-16"}, {.encoding = "utf-16"}},
      {{"--out", "a.xlsx", "--out", "b.xlsx"}, {.out = "b.xlsx"}},
      // next arguments that begin with "-" but are values all the same
      {{"--out", "-"}, {.out = "-"}},
      {{"--dec", "-5"}, {.decimal_columns = {"-5"}}},
      {{"--dec", "-1.5", "--dec", "-.5"}, {.decimal_columns = {"-1.5", "-.5"}}},
      {{"--out", "-relatório final.xlsx"}, {.out = "-relatório final.xlsx"}},
      {{"--dec=-x"}, {.decimal_columns = {"-x"}}},
      // help and version end the parse where they stand
      {{"-h"}, {.help = true}},
      {{"--he", "--bogus"}, {.help = true}},
      {{"--version", "a.csv", "b.csv"}, {.version = true}},
      {{"--gui", "--v"}, {.gui = true, .version = true}},
  };
  // Only an empty error counts as success, and the options are then compared field by field
  // through Options' equality.
  for (const Accepted& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ParseResult result = parse_options(c.args);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.opts, c.expected);
  }
}

// The exact single line the parse must report, without the program-name prefix that run adds.
struct Refused {
  Args args;
  std::string error;
};

// Values in a fixed set are matched with case, and the message lists the allowed values in order.
// The first problem in argument order is the one reported.
TEST(ParseOptions, RefusesWithOneErrorLine) {
  const Refused cases[] = {
      {{"--ou", "x"}, "option '--ou' is ambiguous; possibilities: '--out' '--output-delimiter'"},
      {{"--de", "x"},
       "option '--de' is ambiguous; possibilities: '--delimiter' '--decimal-column'"},
      {{"--o=x.xlsx"},
       "option '--o=x.xlsx' is ambiguous; possibilities: '--out' '--output-delimiter'"},
      {{"--=x"},
       "option '--=x' is ambiguous; possibilities: '--gui' '--version' '--encoding' "
       "'--delimiter' '--out' '--format' '--decimal-column' '--output-delimiter' "
       "'--neutralize-formulas' '--help'"},
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"--outputs", "tab"}, "unrecognized option '--outputs'"},
      {{"--Out", "x"}, "unrecognized option '--Out'"},
      {{"-x"}, "unrecognized option '-x'"},
      {{"-weird.csv"}, "unrecognized option '-w'"},
      {{"a.csv", "--out"}, "option '--out' requires a value"},
      {{"a.csv", "--dec"}, "option '--decimal-column' requires a value"},
      {{"--out", "--format", "csv", "a.csv"}, "option '--out' requires a value"},
      {{"--dec", "-x"}, "option '--decimal-column' requires a value"},
      {{"--out", "-5.", "a.csv"}, "option '--out' requires a value"},
      {{"--encoding", "latin1", "a.csv"},
       "invalid value 'latin1' for '--encoding'; choose from 'utf-8-sig', 'cp1252', 'utf-16'"},
      {{"--enc=UTF-8-SIG"},
       "invalid value 'UTF-8-SIG' for '--encoding'; choose from 'utf-8-sig', 'cp1252', 'utf-16'"},
      {{"--delimiter", ";"},
       "invalid value ';' for '--delimiter'; choose from 'auto', 'comma', 'semicolon', 'tab', "
       "'pipe'"},
      {{"--output-delimiter", "auto"},
       "invalid value 'auto' for '--output-delimiter'; choose from 'comma', 'semicolon', 'tab', "
       "'pipe'"},
      {{"--format="}, "invalid value '' for '--format'; choose from 'xlsx', 'csv'"},
      {{"a.csv", "b.csv"}, "unexpected second input 'b.csv'; only one file is inspected"},
      {{"a.csv", "--", "b.csv"}, "unexpected second input 'b.csv'; only one file is inspected"},
      {{"", "b.csv"}, "unexpected second input 'b.csv'; only one file is inspected"},
      {{"--gui=1"}, "option '--gui' takes no value"},
      {{"--g=1"}, "option '--gui' takes no value"},
      {{"--neutralize-formulas=yes"}, "option '--neutralize-formulas' takes no value"},
      {{"--help=1"}, "option '--help' takes no value"},
      {{"--version="}, "option '--version' takes no value"},
      // the first refusal decides, even before --help or --version
      {{"--encoding", "latin1", "--version"},
       "invalid value 'latin1' for '--encoding'; choose from 'utf-8-sig', 'cp1252', 'utf-16'"},
      {{"--bogus", "--help"}, "unrecognized option '--bogus'"},
  };
  // A refusal may leave the options half filled, so only the error text is checked.
  for (const Refused& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(parse_options(c.args).error, c.error);
  }
}

// Each case stops the parse early: help, a missing value, an unknown option, or a second input. A
// later parse must still start from the first argument with default options.
TEST(ParseOptions, NoStateSurvivesFromAnEarlierParse) {
  // Each of these leaves getopt_long part-way through its arguments.
  const Args interrupted[] = {
      {"-hx"}, {"--help", "a.csv"}, {"--out"}, {"a.csv", "--bogus", "x"}, {"--", "a.csv", "b.csv"}};
  for (const Args& args : interrupted) {
    SCOPED_TRACE(::testing::PrintToString(args));
    parse_options(args);
    // The same follow-up parse runs after every interrupted one, so any leftover position or
    // option would show up as a wrong input or encoding.
    ParseResult next = parse_options({"--enc", "cp1252", "b.csv"});
    EXPECT_EQ(next.error, "");
    EXPECT_EQ(next.opts, (Options{.input = "b.csv", .encoding = "cp1252"}));
  }
}

// The help must begin with the usage line, then carry the one-line description and every option in
// a fixed order with its choices and defaults.
TEST(ParseOptions, HelpListsEveryOptionWithChoicesAndDefaults) {
  const std::string help = help_text();
  // rfind anchored at 0 matches only at the very start, so this checks that the help begins with
  // the usage line and its newline.
  EXPECT_EQ(help.rfind(std::string(usage_line()) + "\n", 0), 0u);
  EXPECT_NE(help.find("\nTessary \u2014 local inspection and conversion without type inference.\n"),
            std::string::npos);
  const char* expected[] = {
      "\n  input ",
      "\n  -h, --help ",
      "\n  --gui ",
      "\n  --version ",
      "\n  --encoding {utf-8-sig,cp1252,utf-16}\n",
      "(default: utf-8-sig)",
      "\n  --delimiter {auto,comma,semicolon,tab,pipe}\n",
      "(default: auto)",
      "\n  --out PATH ",
      "\n  --format {xlsx,csv} ",
      "(default: xlsx)",
      "\n  --decimal-column NAME\n",
      "\n  --output-delimiter {comma,semicolon,tab,pipe}\n",
      "(default: comma)",
      "\n  --neutralize-formulas\n",
  };
  // Each search starts where the previous fragment was found, so the fragments must appear in the
  // listed order, not merely somewhere.
  std::size_t position = 0;
  for (const char* part : expected) {
    SCOPED_TRACE(part);
    std::size_t found = help.find(part, position);
    ASSERT_NE(found, std::string::npos);  // and in this order
    position = found;
  }
  // The last line ends with a newline like the others.
  EXPECT_EQ(help.back(), '\n');
  // "-" as the input, and how a terminal on standard input is read, whatever the wrapping
  std::string words;
  // Collapses every run of spaces and newlines into one space, so phrases match however the help
  // wraps them. For example, "or -\n    for" becomes "or - for".
  for (std::size_t i = 0; i < help.size(); ++i)
    if (help[i] != ' ' && help[i] != '\n')
      words += help[i];
    else if (!words.ends_with(' '))
      words += ' ';
  EXPECT_NE(words.find("or - for standard input"), std::string::npos);
  EXPECT_NE(words.find("a file named - is ./-"), std::string::npos);
  EXPECT_NE(words.find("terminal it reads until the end of input (Ctrl+D"), std::string::npos);
  EXPECT_NE(words.find("header of a column whose PT decimals the export rewrites; repeatable"),
            std::string::npos);
}

// Within 80 columns, as terminals and GNU's programs keep help (its one character beyond ASCII,
// the dash of the description, is one column).
TEST(ParseOptions, HelpFitsIn80Columns) {
  // Each line is measured in characters, not bytes.
  std::istringstream lines(help_text());
  for (std::string line; std::getline(lines, line);) {
    std::size_t columns = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). The three-byte dash E2 80
    // 94 has two continuation bytes, so it counts as one column.
    for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
    EXPECT_LE(columns, 80u) << line;
  }
}

// What one call of run produced: its exit status and the text written to each stream.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs the command on string streams instead of the real ones, so a test can check exactly what
// went where.
Outcome run_with(const Args& args) {
  std::ostringstream out, err;
  int status = run(args, out, err);
  return {status, out.str(), err.str()};
}

// Version and help exit with 0, print only on standard output, and leave standard error empty.
TEST(Run, VersionAndHelpPrintOnStandardOutput) {
  Outcome version = run_with({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "0.1.1\n");
  EXPECT_EQ(version.err, "");
  // The printed version is the VERSION constant followed by a newline.
  EXPECT_EQ(version.out, std::string(VERSION) + "\n");

  // Help wins even when an input file that does not exist comes before it, since the parse ends
  // before the file is opened.
  for (const Args& args : {Args{"-h"}, Args{"--help"}, Args{"nao-existe.csv", "--help"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Outcome help = run_with(args);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, help_text());
    EXPECT_EQ(help.err, "");
  }
}

// A refused command line exits with 2, prints nothing on standard output, and writes the usage
// line and then "tessary: " with the error on standard error.
TEST(Run, UsageErrorsPrintUsageAndOneLineOnStandardError) {
  Outcome ambiguous = run_with({"--ou", "x.xlsx", "a.csv"});
  EXPECT_EQ(ambiguous.status, 2);
  EXPECT_EQ(ambiguous.out, "");
  EXPECT_EQ(ambiguous.err, std::string(usage_line()) +
                               "\ntessary: option '--ou' is ambiguous; possibilities: '--out' "
                               "'--output-delimiter'\n");

  // Refused before the input is looked at: a missing file would say "Error: ...".
  Outcome latin1 = run_with({"--encoding", "latin1", "nao-existe.csv"});
  EXPECT_EQ(latin1.status, 2);
  EXPECT_EQ(latin1.out, "");
  EXPECT_EQ(latin1.err, std::string(usage_line()) +
                            "\ntessary: invalid value 'latin1' for '--encoding'; choose from "
                            "'utf-8-sig', 'cp1252', 'utf-16'\n");
}

// Without an input, or with --gui, run hands over to the desktop program. Where that program is
// absent, each case ends with status 2 and the same message.
TEST(Run, WithoutAnInputOrWithGuiHandsOverToTheDesktopProgram) {
  // This test program has no desktop program beside it, so every hand-over says that the window
  // is not installed.
  const std::filesystem::path window = desktop_program(own_program_file());
  // If a window program stood beside the test binary, run would start it instead of printing the
  // expected refusal.
  ASSERT_FALSE(std::filesystem::exists(window));  // else it would replace this test
  const std::string expected = std::string(usage_line()) +
                               "\ntessary: the window (tessary-gui) is not installed; name a file "
                               "to inspect\n";
  // These include an empty input, an empty input after "--", and options given without an input,
  // all of which count as no file named.
  const Args cases[] = {{},         {""},
                        {"--gui"},  {"--gui", "nao-existe.csv"},
                        {"--", ""}, {"--out", "x.xlsx", "--dec", "nao-e-coluna"}};
  for (const Args& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Outcome outcome = run_with(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, expected);
  }
}

// The desktop program's path is the given program path with "-gui" appended to its file name, in
// the same directory, spaces and root kept.
TEST(HandOver, TheDesktopProgramSitsBesideTheProgram) {
  EXPECT_EQ(desktop_program("/usr/bin/tessary"), "/usr/bin/tessary-gui");
  EXPECT_EQ(desktop_program("/opt/a b/build/tessary"), "/opt/a b/build/tessary-gui");
  EXPECT_EQ(desktop_program("/tessary"), "/tessary-gui");
}

}  // namespace
}  // namespace tessary::cli
