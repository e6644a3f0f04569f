// End to end: the built program on the files in examples/ and on temporary files.
//
// The program under test is build/tessary, or the command that TESSARY_PROGRAM names: words
// separated by spaces, the last one the program file, such as "wine64 build-windows/tessary.exe"
// for the Windows program under Wine. The system's own texts and the way paths are written differ
// per platform and are tabled below; everything else is expected byte for byte the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "support/kept_reports.h"
#include "support/temp_dir.h"
#include "support/unzip.h"
#include "tessary/constants.h"
#include "tessary/internal/buffer.h"  // TESSARY_ADDRESS_SANITIZER
#include "tessary/sha256.h"

extern char** environ;

namespace tessary {
namespace {

using Args = std::vector<std::string>;
using nlohmann::ordered_json;
using testing::read_file;
using testing::TempDir;

const std::filesystem::path EXAMPLES = TESSARY_EXAMPLES;

struct ProgramUnderTest {
  Args launcher;     // the words before the program file, none for build/tessary
  std::string file;  // absolute
  bool windows;      // a Windows program, run under Wine
};

const ProgramUnderTest& program_under_test() {
  static const ProgramUnderTest program = [] {
    ProgramUnderTest p{{}, TESSARY_BINARY, false};
    if (const char* command = std::getenv("TESSARY_PROGRAM"); command && *command) {
      std::istringstream words(command);
      for (std::string word; words >> word;) p.launcher.push_back(word);
      p.file = std::filesystem::absolute(p.launcher.back()).string();
      p.launcher.pop_back();
      p.windows = p.file.ends_with(".exe");
    }
    return p;
  }();
  return program;
}

// What differs between the platforms the program runs on.
struct Platform {
  const char* file_not_found;
  const char* file_exists;
  const char* folder_not_found;
  const char* is_a_directory;
  // Wine shows no link of the host as a link (nor as a reparse point): a link as the output is
  // refused only because it names an existing file or, resolved, the input itself.
  bool sees_links;
};

// Wine's own wording of the system's texts (Windows itself writes "The system cannot find the
// file specified.", "The file exists.", "The system cannot find the path specified." and
// "Access is denied.").
const Platform& platform() {
  static const Platform linux_texts = {std::strerror(ENOENT), std::strerror(EEXIST),
                                       std::strerror(ENOENT), std::strerror(EISDIR), true};
  static const Platform wine_texts = {"File not found.", "File exists.", "Path not found.",
                                      "Access denied.", false};
  return program_under_test().windows ? wine_texts : linux_texts;
}

// `path` (absolute, on this machine) as the program under test writes it in messages: under Wine
// on drive Z:, which holds the host's root, with backslashes.
std::string shown(const std::filesystem::path& path) {
  if (!program_under_test().windows) return path.string();
  std::string text = "Z:" + path.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

// "Error: PATH: TEXT" and a line break.
std::string os_error(const std::filesystem::path& path, const char* text) {
  return "Error: " + shown(path) + ": " + text + "\n";
}

struct Outcome {
  int status;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Where the program's standard output goes: a file that is read back, a given device, or nowhere
// (the descriptor closed).
struct StandardOutput {
  enum { captured, device, closed } kind = captured;
  const char* path = nullptr;
};

// Runs `argv` (the first word found on PATH) in the directory `cwd`, standard input empty.
Outcome run_command(std::vector<std::string> argv_words, const std::filesystem::path& cwd,
                    StandardOutput stdout_to = {}) {
  TempDir capture;
  const std::string out_path = (capture / "stdout").string();
  const std::string err_path = (capture / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdout_to.kind == StandardOutput::closed)
    posix_spawn_file_actions_addclose(&actions, 1);
  else
    posix_spawn_file_actions_addopen(
        &actions, 1, stdout_to.kind == StandardOutput::device ? stdout_to.path : out_path.c_str(),
        O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<char*> argv;
  for (std::string& s : argv_words) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {-1, "", std::string("spawn failed: ") + std::strerror(spawned)};
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  Outcome outcome{status, read_file(out_path), read_file(err_path)};
  if (outcome.out.starts_with("{\n") && outcome.out.ends_with("\n}\n"))
    testing::keep_report(outcome.out);
  return outcome;
}

// Runs the program (by default the one under test) with `args` in the directory `cwd`, standard
// input empty.
Outcome run_program(const Args& args, const std::filesystem::path& cwd,
                    const std::string& program = program_under_test().file,
                    StandardOutput stdout_to = {}) {
  std::vector<std::string> words = program_under_test().launcher;
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  return run_command(std::move(words), cwd, stdout_to);
}

// Runs the bash `script` in `cwd`, in which "$@" is the program under test (with its launcher), so
// that the script can give it pipes, redirections and process substitutions.
Outcome run_script(const std::string& script, const std::filesystem::path& cwd) {
  std::vector<std::string> words = {"bash", "-c", script, "tessary"};
  words.insert(words.end(), program_under_test().launcher.begin(),
               program_under_test().launcher.end());
  words.push_back(program_under_test().file);
  return run_command(std::move(words), cwd);
}

// Runs `body` in a child process, where limits can be set that the program then inherits; its
// exit status, or -1 when it did not exit.
int exit_status_in_child(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == -1) return -1;
  if (child == 0) _exit(body());
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Every name in `folder`, hidden ones included, sorted.
Args names_in(const std::filesystem::path& folder) {
  Args names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> keys_of(const ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

const std::vector<std::string> REPORT_KEYS = {
    "version", "input_sha256",    "encoding",     "delimiter", "data_rows",
    "columns", "valid_structure", "issue_counts", "issues",    "issue_details_truncated"};

// The report printed on standard output: one JSON text and one line break, nothing else.
ordered_json report_of(const Outcome& outcome) {
  EXPECT_EQ(outcome.err, "");
  if (!outcome.out.ends_with("}\n")) {
    ADD_FAILURE() << "no report on standard output: " << outcome.out;
    return nullptr;
  }
  return ordered_json::parse(outcome.out);
}

struct Inspection {
  Args args;  // the first one is the file in examples/
  int status;
  const char* encoding;
  const char* delimiter;
  int data_rows;
  int columns;
  ordered_json issue_counts;
};

TEST(Program, InspectsTheExamples) {
  const Inspection cases[] = {
      {{"clientes.csv"}, 0, "utf-8-sig", ",", 6, 7, {{"warning", 18}}},
      {{"encomendas_semicolon.csv"}, 0, "utf-8-sig", ";", 8, 7, ordered_json::object()},
      // a comma for a semicolon file: one header field, data records split at decimal commas
      // ("00" after a decimal comma is a field of its own, hence the leading_zero warnings)
      {{"encomendas_semicolon.csv", "--delimiter", "comma"},
       2,
       "utf-8-sig",
       ",",
       8,
       1,
       {{"error", 8}, {"warning", 3}}},
      {{"vendas_com_erros.csv"}, 2, "utf-8-sig", ",", 22, 5, {{"error", 2}}},
      {{"fornecedores_cp1252.csv", "--enc=cp1252", "--delimiter", "semicolon"},
       0,
       "cp1252",
       ";",
       5,
       6,
       ordered_json::object()},
      // without --out the export options do nothing, a name that is no header included
      {{"clientes.csv", "--decimal-column", "nao_existe", "--format", "csv"},
       0,
       "utf-8-sig",
       ",",
       6,
       7,
       {{"warning", 18}}},
      {{"clientes.csv", "--out="}, 0, "utf-8-sig", ",", 6, 7, {{"warning", 18}}},
  };
  TempDir cwd;
  for (const Inspection& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Args args = c.args;
    args[0] = (EXAMPLES / args[0]).string();
    Outcome outcome = run_program(args, cwd.path());
    EXPECT_EQ(outcome.status, c.status);
    ordered_json report = report_of(outcome);
    EXPECT_EQ(keys_of(report), REPORT_KEYS);
    EXPECT_EQ(report["input_sha256"], sha256_hex(read_file(args[0])));
    EXPECT_EQ(report["encoding"], c.encoding);
    EXPECT_EQ(report["delimiter"], c.delimiter);
    EXPECT_EQ(report["data_rows"], c.data_rows);
    EXPECT_EQ(report["columns"], c.columns);
    EXPECT_EQ(report["valid_structure"], c.status == 0);
    EXPECT_EQ(report["issue_counts"], c.issue_counts);
  }
  EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));  // nothing was exported
}

TEST(Program, ColumnCountErrorsAreListedWithTheirRecords) {
  TempDir cwd;
  ordered_json report =
      report_of(run_program({(EXAMPLES / "vendas_com_erros.csv").string()}, cwd.path()));
  EXPECT_EQ(report["issues"], ordered_json::parse(R"([
    {"severity": "error", "code": "column_count", "record": 5, "column": 0},
    {"severity": "error", "code": "column_count", "record": 18, "column": 0}])"));
}

// The README's first example as it prints it, its input digest included. (The workbook digest of
// its export example holds the entries' time stamps, so it differs from run to run.)
TEST(Program, PrintsTheReadmeExample) {
  const std::string readme = read_file(EXAMPLES.parent_path() / "README.md");
  const std::string inspect = "$ build/tessary examples/vendas_com_erros.csv\n";
  const std::size_t report_start = readme.find(inspect);
  ASSERT_NE(report_start, std::string::npos);
  const std::size_t report_end = readme.find("$ echo $?\n2\n", report_start);
  ASSERT_NE(report_end, std::string::npos);
  TempDir cwd;
  Outcome outcome = run_program({(EXAMPLES / "vendas_com_erros.csv").string()}, cwd.path());
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, readme.substr(report_start + inspect.size(),
                                       report_end - report_start - inspect.size()));
}

struct Export {
  Args args;  // the first one is the file in examples/, the second the output's name
  const char* format;
  int decimal_columns_count;
  bool neutralize;
};

TEST(Program, ExportAddsItsSummaryAfterTheReport) {
  const Export cases[] = {
      {{"clientes.csv", "clientes.xlsx", "--out", "clientes.xlsx"}, "xlsx", 0, false},
      {{"clientes.csv", "clientes.xlsx", "--out=clientes.xlsx", "--neutralize-formulas"},
       "xlsx",
       0,
       false},
      {{"clientes.csv", "clientes.csv", "--out", "clientes.csv", "--format", "csv", "--n"},
       "csv",
       0,
       true},
      {{"encomendas_semicolon.csv", "encomendas.xlsx", "--out", "encomendas.xlsx", "--dec", "total",
        "--decimal-column=preco_unitario", "--dec", "total"},
       "xlsx",
       2,
       false},
  };
  for (const Export& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    TempDir cwd;
    Args args(c.args.begin() + 2, c.args.end());
    args.insert(args.begin(), (EXAMPLES / c.args[0]).string());
    Outcome outcome = run_program(args, cwd.path());
    EXPECT_EQ(outcome.status, 0);
    ordered_json report = report_of(outcome);
    std::vector<std::string> keys = REPORT_KEYS;
    keys.push_back("export");
    EXPECT_EQ(keys_of(report), keys);
    const std::string written = read_file(cwd / c.args[1]);
    EXPECT_EQ(report["export"], (ordered_json{{"output_sha256", sha256_hex(written)},
                                              {"format", c.format},
                                              {"decimal_columns_count", c.decimal_columns_count},
                                              {"neutralize", c.neutralize}}));
  }
}

TEST(Program, CsvExportTakesDelimiterAndDecimalColumns) {
  TempDir cwd;
  Outcome outcome = run_program(
      {(EXAMPLES / "encomendas_semicolon.csv").string(), "--out", "encomendas.csv", "--format",
       "csv", "--outp", "pipe", "--dec", "total", "--dec", "preco_unitario"},
      cwd.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  const std::string written = read_file(cwd / "encomendas.csv");
  EXPECT_EQ(written.rfind("\xEF\xBB\xBFn_encomenda|data|cliente|artigo|quantidade|", 0), 0u);
  EXPECT_NE(written.find("\r\nE2024-0107|2024-01-15|C627|\xC3\x93leo alimentar 10 l|25|54.90|"
                         "1372.50\r\n"),
            std::string::npos);
}

struct Failure {
  Args args;  // the first one is the file in examples/
  std::string err;
};

TEST(Program, FailuresPrintOneErrorLineAndNoReport) {
  const Failure cases[] = {
      {{"fornecedores_cp1252.csv"},
       "Error: Incompatible encoding. Select UTF-8, Windows-1252 or UTF-16 explicitly.\n"},
      {{"vendas_com_erros.csv", "--out", "vendas.xlsx"},
       "Error: Export blocked: fix structural errors in the source file.\n"},
      {{"clientes.csv", "--out", "clientes.csv", "--format", "csv"},
       "Error: CSV contains cells that may be interpreted as formulas. Use text XLSX or enable "
       "explicit apostrophe prefixes.\n"},
      {{"encomendas_semicolon.csv", "--out", "e.xlsx", "--dec", "Total", "--dec", "IVA"},
       "Error: Decimal column not found: IVA, Total\n"},
      {{"encomendas_semicolon.csv", "--out", "e.xlsx", "--dec", "cliente"},
       "Error: Ambiguous/invalid PT decimal in record 2, column 3; no output created.\n"},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    TempDir cwd;
    Args args = c.args;
    args[0] = (EXAMPLES / args[0]).string();
    Outcome outcome = run_program(args, cwd.path());
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));  // no output left behind
  }
}

// Standard output carries the report, so it is never an export's target; a file named - is ./-.
TEST(Program, StandardOutputIsNoExportTarget) {
  const std::string input = (EXAMPLES / "clientes.csv").string();
  TempDir cwd;
  for (const Args& args : {Args{input, "--out", "-"}, Args{input, "--out=-", "--format", "csv"},
                           Args{"-", "--out", "-"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Outcome refused = run_program(args, cwd.path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "Error: --out -: standard output carries the report; name a file for the export\n");
    EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
  }
  Outcome named = run_program({input, "--out", "./-"}, cwd.path());
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(report_of(named)["export"]["format"], "xlsx");
  EXPECT_EQ(names_in(cwd.path()), Args{"-"});
}

TEST(Program, OperatingSystemErrorsCarryThePathAndTheSystemText) {
  TempDir cwd;
  Outcome missing = run_program({"nao_existe.csv"}, cwd.path());
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, os_error(cwd / "nao_existe.csv", platform().file_not_found));

  Outcome directory = run_program({"."}, cwd.path());
  EXPECT_EQ(directory.status, 2);
  EXPECT_EQ(directory.out, "");
  EXPECT_EQ(directory.err, os_error(cwd.path(), platform().is_a_directory));

  // The same export twice: the second finds its output and leaves it as it was.
  const Args args = {(EXAMPLES / "clientes.csv").string(), "--out", "clientes.xlsx"};
  ASSERT_EQ(run_program(args, cwd.path()).status, 0);
  const std::string first = read_file(cwd / "clientes.xlsx");
  Outcome again = run_program(args, cwd.path());
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, os_error(cwd / "clientes.xlsx", platform().file_exists));
  EXPECT_EQ(read_file(cwd / "clientes.xlsx"), first);

  Outcome no_folder = run_program(
      {(EXAMPLES / "clientes.csv").string(), "--out", "nao_existe/clientes.xlsx"}, cwd.path());
  EXPECT_EQ(no_folder.status, 2);
  EXPECT_EQ(no_folder.out, "");
  EXPECT_EQ(no_folder.err,
            os_error(cwd / "nao_existe" / "clientes.xlsx", platform().folder_not_found));
}

// "-" reads standard input, whatever it is (a pipe, a redirected file), with the same limits,
// decoding and report as a file; on Linux a path that leads to a pipe through /proc/PID/fd
// (/dev/stdin, /dev/fd/N, a process substitution) reads that pipe. The bytes hold a CR LF, a
// Ctrl+Z and a byte of Windows-1252, which a reading in text mode would change or stop at.
TEST(Program, ReadsStandardInputAndPipesAsFiles) {
  TempDir cwd;
  const std::string bytes = "id;nome\r\n007;Jo\xe3o \x1a\r\n008;\"a\r\nb\"\n";
  cwd.write("entrada.csv", bytes);
  const Outcome from_file = run_program({"entrada.csv", "--enc", "cp1252"}, cwd.path());
  EXPECT_EQ(from_file.status, 2);  // the Ctrl+Z is a control character, an error
  EXPECT_EQ(report_of(from_file)["input_sha256"], sha256_hex(bytes));
  EXPECT_EQ(report_of(from_file)["data_rows"], 2);

  std::vector<std::string> scripts = {
      R"(cat entrada.csv | "$@" - --enc cp1252)",
      R"(cat entrada.csv | "$@" --enc cp1252 -- -)",
      R"("$@" - --enc cp1252 < entrada.csv)",
  };
  if (!program_under_test().windows) {
    scripts.push_back(R"(cat entrada.csv | "$@" /dev/stdin --enc cp1252)");
    scripts.push_back(R"(cat entrada.csv | "$@" /dev/fd/0 --enc cp1252)");
    scripts.push_back(R"("$@" <(cat entrada.csv) --enc cp1252)");
    scripts.push_back(R"("$@" /dev/fd/3 --enc cp1252 3< <(cat entrada.csv))");
  }
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    const Outcome outcome = run_script(script, cwd.path());
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, from_file.out);
  }

  // A file named "-" is "./-"; "-" alone is standard input all the same.
  cwd.write("-", bytes);
  EXPECT_EQ(run_program({"./-", "--enc", "cp1252"}, cwd.path()).out, from_file.out);
  EXPECT_EQ(run_program({"-", "--enc", "cp1252"}, cwd.path()).err,
            "Error: Delimiter could not be detected. Select it explicitly.\n");
}

// Standard input is no file: an export of it has no source to refuse, and a file already at the
// target (the very file redirected to standard input, here) is never replaced.
TEST(Program, ExportsFromStandardInput) {
  TempDir cwd;
  const std::string bytes = read_file(EXAMPLES / "encomendas_semicolon.csv");
  cwd.write("encomendas.csv", bytes);
  const Outcome exported =
      run_script(R"(cat encomendas.csv | "$@" - --out encomendas.xlsx)", cwd.path());
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.err, "");
  const ordered_json report = report_of(exported);
  EXPECT_EQ(report["input_sha256"], sha256_hex(bytes));
  EXPECT_EQ(report["export"]["output_sha256"], sha256_hex(read_file(cwd / "encomendas.xlsx")));

  const Outcome over_input =
      run_script(R"("$@" - --out encomendas.csv --format csv < encomendas.csv)", cwd.path());
  EXPECT_EQ(over_input.status, 2);
  EXPECT_EQ(over_input.out, "");
  EXPECT_EQ(over_input.err, os_error(cwd / "encomendas.csv", platform().file_exists));
  EXPECT_EQ(read_file(cwd / "encomendas.csv"), bytes);
}

// An empty pipe is an empty file; a pipe beyond the limit fails with the limit's message, and the
// program has read exactly MAX_BYTES + 1 bytes of it: the next reader of the pipe gets the rest.
TEST(Program, ReadsAPipeUnderTheFileLimits) {
  TempDir cwd;
  const std::pair<const char*, const char*> empty[] = {
      {R"(printf '' | "$@" -)", "Error: Delimiter could not be detected. Select it explicitly.\n"},
      {R"(printf '' | "$@" - --delimiter comma)", "Error: Empty file or missing header.\n"},
      {R"(printf '\r\na,b\r\n' | "$@" - --delimiter comma)",
       "Error: Empty file or missing header.\n"},
  };
  for (const auto& [script, err] : empty) {
    SCOPED_TRACE(script);
    const Outcome outcome = run_script(script, cwd.path());
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, err);
  }

  const std::size_t sent = 2 * MAX_BYTES;
  const std::string script =
      "head -c " + std::to_string(sent) +
      R"( /dev/zero | { "$@" - --delimiter comma; echo "status $?"; wc -c; })";
  const Outcome over = run_script(script, cwd.path());
  EXPECT_EQ(over.err, "Error: Prototype limit: 10 MiB per file.\n");
  EXPECT_EQ(over.out, "status 2\n" + std::to_string(sent - (MAX_BYTES + 1)) + "\n");
}

// A terminal on standard input is read as cat reads it: line by line, until the end of input
// (Ctrl+D at the start of a line). The lines are typed ahead; a stuck read ends by the timeout.
TEST(Program, ReadsATerminalUntilItsEndOfInput) {
  if (program_under_test().windows) GTEST_SKIP() << "a POSIX terminal";
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  const int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);  // the terminal set up
  ASSERT_GE(slave, 0);
  const std::string typed = "id,nome\n1,Ana\n\x04";
  ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  TempDir cwd;
  const Outcome outcome = run_script(R"(timeout 60 "$@" - < )" + terminal, cwd.path());
  ::close(slave);
  ::close(master);
  EXPECT_EQ(outcome.status, 0);
  const ordered_json report = report_of(outcome);
  EXPECT_EQ(report["input_sha256"], sha256_hex("id,nome\n1,Ana\n"));
  EXPECT_EQ(report["data_rows"], 1);
}

// Names beyond ASCII, one outside the Basic Multilingual Plane too, reach the file system as they
// were given (on Windows through UTF-16) and come back the same in messages.
TEST(Program, TakesPathsInAnyScript) {
  TempDir cwd;
  const std::string input = "relat\u00f3rio \u00e7\u20ac \U0001F4CA.csv";
  const std::string output = "sa\u00edda \u2713 \u0394.xlsx";
  cwd.write(input, read_file(EXAMPLES / "clientes.csv"));

  Outcome exported = run_program({input, "--out", output}, cwd.path());
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.err, "");
  const std::string written = read_file(cwd / output);
  ASSERT_NE(written, "");
  EXPECT_EQ(report_of(exported)["export"]["output_sha256"], sha256_hex(written));

  const std::string missing = "n\u00e3o existe \U0001F4CA.csv";
  Outcome failed = run_program({missing}, cwd.path());
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(failed.err, os_error(cwd / missing, platform().file_not_found));
}

// Paths of over 260 characters (Windows's MAX_PATH), written whole or relative to the working
// directory, are read, written, refused as the input itself and shown in messages as any other.
TEST(Program, TakesPathsBeyondTheOldLengthLimit) {
  TempDir cwd;
  std::filesystem::path folder;
  for (const char letter : {'a', 'b', 'c', 'd', 'e'}) folder /= std::string(60, letter);
  std::filesystem::create_directories(cwd / folder);
  const std::filesystem::path input = cwd / folder / "clientes.csv";
  ASSERT_GT(shown(input).size(), 300U);
  std::filesystem::copy_file(EXAMPLES / "clientes.csv", input);
  const std::string input_bytes = read_file(input);

  Outcome exported =
      run_program({input.string(), "--out", (folder / "clientes.xlsx").string()}, cwd.path());
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.err, "");
  const std::string written = read_file(cwd / folder / "clientes.xlsx");
  ASSERT_NE(written, "");
  const ordered_json report = report_of(exported);
  EXPECT_EQ(report["input_sha256"], sha256_hex(input_bytes));
  EXPECT_EQ(report["export"]["output_sha256"], sha256_hex(written));

  const std::string relative_input = (folder / "clientes.csv").string();
  const Outcome again = run_program(
      {relative_input, "--out", (input.parent_path() / "clientes.xlsx").string()}, cwd.path());
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.err, os_error(cwd / folder / "clientes.xlsx", platform().file_exists));
  EXPECT_EQ(read_file(cwd / folder / "clientes.xlsx"), written);

  const Outcome over_input = run_program(
      {relative_input, "--out", input.string(), "--format", "csv", "--neutralize-formulas"},
      cwd.path());
  EXPECT_EQ(over_input.status, 2);
  EXPECT_EQ(over_input.err, "Error: Output cannot replace the source file.\n");
  EXPECT_EQ(read_file(input), input_bytes);

  const Outcome missing = run_program({(folder / "nao_existe.csv").string()}, cwd.path());
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, os_error(cwd / folder / "nao_existe.csv", platform().file_not_found));
}

// The input itself as the output, written in other ways: always refused, the input untouched and
// nothing created. Letter case and backslashes are other spellings only on Windows.
TEST(Program, NeverWritesOverTheInput) {
  const std::string replace = "Error: Output cannot replace the source file.\n";
  const std::string link = program_under_test().windows
                               ? replace
                               : std::string("Error: Output cannot be a symbolic link.\n");
  struct Spelling {
    const char* out;
    bool same_file;  // on this platform
    std::string err;
  };
  const bool windows = program_under_test().windows;
  const Spelling spellings[] = {
      {"dados/clientes.csv", true, replace},
      {"./dados/./clientes.csv", true, replace},
      {"outra/../dados/clientes.csv", true, replace},
      {"atalho/clientes.csv", true, replace},  // through a linked folder
      {"ligacao.csv", true, link},             // a link to the input
      {"dados/CLIENTES.CSV", windows, replace},
      {"dados\\clientes.csv", windows, replace},
  };
  for (const Spelling& c : spellings) {
    SCOPED_TRACE(c.out);
    TempDir cwd;
    const std::string input = read_file(EXAMPLES / "clientes.csv");
    std::filesystem::create_directory(cwd / "dados");
    std::filesystem::create_directory(cwd / "outra");
    cwd.write("dados/clientes.csv", input);
    std::filesystem::create_directory_symlink("dados", cwd / "atalho");
    std::filesystem::create_symlink("dados/clientes.csv", cwd / "ligacao.csv");
    const auto before = std::filesystem::last_write_time(cwd / "dados" / "clientes.csv");

    Outcome outcome = run_program(
        {"dados/clientes.csv", "--out", c.out, "--format", "csv", "--neutralize-formulas"},
        cwd.path());
    EXPECT_EQ(read_file(cwd / "dados" / "clientes.csv"), input);
    EXPECT_EQ(std::filesystem::last_write_time(cwd / "dados" / "clientes.csv"), before);
    if (c.same_file) {
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(outcome.err, c.err);
      int entries = 0;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(cwd.path())) {
        (void)entry;
        ++entries;
      }
      EXPECT_EQ(entries, 5);  // dados, dados/clientes.csv, outra, atalho, ligacao.csv
    } else {
      EXPECT_EQ(outcome.status, 0);  // another file on this platform
      EXPECT_EQ(outcome.err, "");
    }
  }
}

TEST(Program, ALinkIsNeverAnOutput) {
  TempDir cwd;
  std::filesystem::create_symlink("nada.csv", cwd / "pendente.csv");
  Outcome dangling = run_program({(EXAMPLES / "clientes.csv").string(), "--out", "pendente.csv",
                                  "--format", "csv", "--neutralize-formulas"},
                                 cwd.path());
  EXPECT_EQ(dangling.status, 2);
  EXPECT_EQ(dangling.out, "");
  EXPECT_EQ(dangling.err, platform().sees_links
                              ? std::string("Error: Output cannot be a symbolic link.\n")
                              : os_error(cwd / "pendente.csv", platform().file_exists));
  EXPECT_FALSE(std::filesystem::exists(cwd / "nada.csv")) << "a file was created through the link";
}

TEST(Program, ParserOutcomesReachTheExitStatus) {
  TempDir cwd;
  Outcome version = run_program({"--version"}, cwd.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "0.1.1\n");
  EXPECT_EQ(version.err, "");

  Outcome help = run_program({"-h"}, cwd.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Tessary \u2014 local inspection and conversion without type inference."),
            std::string::npos);

  Outcome latin1 = run_program({"--encoding", "latin1", "nao_existe.csv"}, cwd.path());
  EXPECT_EQ(latin1.status, 2);
  EXPECT_EQ(latin1.out, "");
  EXPECT_EQ(latin1.err.rfind("usage: tessary ", 0), 0u);
  EXPECT_NE(latin1.err.find("\ntessary: invalid value 'latin1' for '--encoding'"),
            std::string::npos);
}

// The program's parser refuses what the parser of this test build refuses, with the same lines:
// one parser over getopt_long, whichever C library provides getopt_long.
TEST(Program, RefusesOptionsAsTheParserDoes) {
  const Args cases[] = {
      {"--ou", "x"},
      {"--=x"},
      {"--bogus"},
      {"--Out", "x"},
      {"-x"},
      {"-weird.csv"},
      {"a.csv", "--out"},
      {"--out", "--format", "csv", "a.csv"},
      {"--encoding", "latin1", "a.csv"},
      {"--enc=UTF-8-SIG"},
      {"a.csv", "--", "b.csv"},
      {"--gui=1"},
      {"--g=1"},
      {"--bogus", "--help"},
  };
  TempDir cwd;
  for (const Args& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const cli::ParseResult parsed = cli::parse_options(args);
    ASSERT_NE(parsed.error, "");
    Outcome outcome = run_program(args, cwd.path());
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, std::string(cli::usage_line()) + "\ntessary: " + parsed.error + "\n");
  }
}

// Printing the report is a step like the others: when standard output cannot take it, the run
// fails with one "Error: " line and status 2. An export done before is kept: it is complete.
TEST(Program, AReportThatCannotBePrintedIsAFailure) {
  if (program_under_test().windows) GTEST_SKIP() << "POSIX devices and descriptors";
  const std::string clientes = (EXAMPLES / "clientes.csv").string();
  struct Case {
    StandardOutput to;
    int error;
  };
  for (const Case& c : {Case{{StandardOutput::device, "/dev/full"}, ENOSPC},
                        Case{{StandardOutput::closed}, EBADF}}) {
    for (const Args& args : {Args{clientes}, Args{clientes, "--out", "clientes.xlsx"},
                             Args{"--version"}, Args{"--help"}}) {
      SCOPED_TRACE(::testing::PrintToString(args) + " " + std::strerror(c.error));
      TempDir cwd;
      Outcome outcome = run_program(args, cwd.path(), program_under_test().file, c.to);
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.err,
                std::string("Error: standard output: ") + std::strerror(c.error) + "\n");
      EXPECT_EQ(std::filesystem::exists(cwd / "clientes.xlsx"), args.size() > 1);
    }
  }
}

// Under a file-size limit the export fails with the system's "File too large" instead of being
// ended by SIGXFSZ in the middle of the write, and leaves nothing in the folder, neither under
// the chosen name nor under a temporary one. The limit is set in a child process, which the
// program inherits it from. Under Wine the same limit is how a write of the Windows program is
// made to fail (as a full disk would): SIGXFSZ, which no Windows program ever gets, is ignored
// there, and Wine reports the failure in its own words.
TEST(Program, AFileSizeLimitFailsTheExportAndLeavesNoFile) {
  const bool windows = program_under_test().windows;
  TempDir cwd;
  std::string csv = "id,texto\r\n";
  for (int i = 0; csv.size() < 1'000'000; ++i)
    csv += std::to_string(i) + ",linha de texto sem nada de especial\r\n";
  const std::filesystem::path input = cwd.write("big.csv", csv);
  for (const char* format : {"csv", "xlsx"}) {
    SCOPED_TRACE(format);
    const std::filesystem::path output = cwd / (std::string("big_out.") + format);
    const int status = exit_status_in_child([&] {
      std::signal(SIGXFSZ, windows ? SIG_IGN : SIG_DFL);
      const rlimit limit{64 << 10, 64 << 10};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
      Outcome outcome =
          run_program({input.string(), "--out", output.string(), "--format", format}, cwd.path());
      if (outcome.status != 2) return 11;
      if (outcome.out != "") return 12;
      if (outcome.err != os_error(output, windows ? "General failure." : std::strerror(EFBIG)))
        return 13;
      return 0;
    });
    EXPECT_EQ(status, 0) << "10: no limit, 11: status (-1: ended by a signal), "
                            "12: a report was printed, 13: another message";
    EXPECT_EQ(names_in(cwd.path()), Args{"big.csv"}) << "a file was left behind";
  }
}

// The report on standard output, beyond a file-size limit, is a failure of standard output like
// the others: its "Error:" line and status 2, not an end by SIGXFSZ with the report cut short.
TEST(Program, AFileSizeLimitOnStandardOutputFailsTheRun) {
  if (program_under_test().windows) GTEST_SKIP() << "POSIX limits and signals";
  TempDir cwd;
  const int status = exit_status_in_child([&] {
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{256, 256};  // the report is longer
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    Outcome outcome = run_program({(EXAMPLES / "vendas_com_erros.csv").string()}, cwd.path());
    if (outcome.status != 2) return 11;
    if (outcome.out.size() != 256) return 12;
    if (outcome.err != "Error: standard output: File too large\n") return 13;
    return 0;
  });
  EXPECT_EQ(status, 0) << "10: no limit, 11: status (-1: ended by a signal), "
                          "12: not the first 256 bytes written, 13: another message";
}

// The calls strace watches on the way to an export's output.
constexpr const char* WATCHED_CALLS =
    "openat,write,pwrite64,pread64,fdatasync,fsync,close,link,linkat,rename,renameat2,unlink";

// The program's calls of WATCHED_CALLS with `args` in `cwd`, from the first that names `cwd` on,
// each as strace's inject counts it: its name and its number among the calls of that name.
std::vector<std::pair<std::string, int>> calls_from(const Args& args,
                                                    const std::filesystem::path& cwd) {
  TempDir trace_dir;
  const std::string trace = (trace_dir / "trace").string();
  // LeakSanitizer, in the sanitizer build, refuses to run under ptrace and ends the program
  // with status 1.
  std::vector<std::string> words = {"strace",
                                    "-qq",
                                    "-o",
                                    trace,
                                    "-E",
                                    "ASAN_OPTIONS=detect_leaks=0",
                                    "-e",
                                    std::string("trace=") + WATCHED_CALLS,
                                    program_under_test().file};
  words.insert(words.end(), args.begin(), args.end());
  EXPECT_EQ(run_command(words, cwd).status, 0);
  std::vector<std::pair<std::string, int>> calls;
  std::map<std::string, int> seen;
  bool started = false;
  std::istringstream lines(read_file(trace));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t open = line.find('(');
    if (open == std::string::npos || line.starts_with("+++")) continue;
    const std::string name = line.substr(0, open);
    const int number = ++seen[name];
    started = started || line.find('"' + cwd.string()) != std::string::npos;
    if (started) calls.emplace_back(name, number);
  }
  return calls;
}

// SIGKILL, which no program can catch (the out-of-memory killer, kill -9, a shutdown past its
// grace time), just before each of the program's calls on its input and output during exports of
// a large file (strace sends it at that exact call): each time the chosen name is either absent
// or holds the whole export, and nothing else is ever left in the folder.
TEST(Program, AKilledExportLeavesItsNameAbsentOrComplete) {
  if (program_under_test().windows) GTEST_SKIP() << "POSIX signals";
  if (run_command({"strace", "-V"}, ".").status != 0) GTEST_SKIP() << "strace is not installed";
  TempDir cwd;
  std::string csv = "id;texto;valor\r\n";
  std::mt19937 generator(11);
  for (int i = 0; csv.size() < 3'000'000; ++i) {
    csv += std::to_string(i) + ';';
    for (int c = 0; c < 80; ++c) csv += static_cast<char>('a' + generator() % 26);
    csv += ';' + std::to_string(generator() % 100000) + "\r\n";
  }
  const std::filesystem::path input = cwd.write("big.csv", csv);
  const std::filesystem::path output = cwd / "out";
  // The workbook's entries are stamped with the time of writing.
  auto comparable = [](const std::string& bytes, bool workbook) {
    return workbook ? testing::without_time_stamps(bytes) : bytes;
  };
  for (const bool workbook : {true, false}) {
    SCOPED_TRACE(workbook ? "workbook" : "CSV");
    Args args = {input.string(), "--out", output.string()};
    if (!workbook) args.insert(args.end(), {"--format", "csv"});
    ASSERT_EQ(run_program(args, cwd.path()).status, 0);
    const std::string whole = read_file(output);
    std::filesystem::remove(output);
    const auto calls = calls_from(args, cwd.path());
    std::filesystem::remove(output);

    int complete = 0, absent = 0;
    for (const auto& [name, number] : calls) {
      SCOPED_TRACE("killed before " + name + " number " + std::to_string(number));
      std::vector<std::string> words = {
          "strace",
          "-qq",
          "-o",
          "/dev/null",
          "-e",
          "trace=" + name,
          "-e",
          "inject=" + name + ":signal=KILL:when=" + std::to_string(number),
          program_under_test().file};
      words.insert(words.end(), args.begin(), args.end());
      EXPECT_NE(run_command(words, cwd.path()).status, 0) << "not killed";
      const Args names = names_in(cwd.path());
      if (names == Args{"big.csv"}) {
        ++absent;
        continue;
      }
      ASSERT_EQ(names, (Args{"big.csv", "out"})) << "something else was left in the folder";
      const std::string left = read_file(output);
      ASSERT_EQ(left.size(), whole.size()) << "an incomplete export under the chosen name";
      ASSERT_EQ(comparable(left, workbook), comparable(whole, workbook));
      ++complete;
      std::filesystem::remove(output);
    }
    EXPECT_GT(absent, 3) << "too few calls before the name (" << complete << " complete)";
    EXPECT_GT(complete, 0) << "no call after the name";
  }
}

// The worst cases for an export's memory, about 10 MB each: 256 columns of which all but the first
// are empty (every field a cell of its own in the workbook), and 256 columns of PT decimals, all
// rewritten. Under an address-space limit of 4 times the file and 100 MiB, both still export.
TEST(Program, WorstCaseExportsFitInAnAddressSpaceInProportionToTheFile) {
  if (program_under_test().windows) GTEST_SKIP() << "POSIX limits";
#ifdef TESSARY_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer reserves its shadow memory beyond any such limit";
#endif
  TempDir cwd;
  std::string header;
  for (int c = 1; c <= 256; ++c) {
    if (c > 1) header += ';';
    header += 'c';
    header += std::to_string(c);
  }
  std::string empty = header + "\r\n";
  std::string decimals = header + "\r\n";
  for (int r = 0; empty.size() < 10'000'000 - 300; ++r) {
    empty += std::to_string(r);
    empty.append(255, ';').append("\r\n");
  }
  for (int r = 0; decimals.size() < 10'000'000 - 1100; ++r) {
    decimals += std::to_string(r);
    decimals += ",5";
    for (int c = 2; c <= 256; ++c) decimals += ";1,5";
    decimals += "\r\n";
  }
  Args decimal_args;
  for (int c = 1; c <= 256; ++c) {
    std::string name = "c";
    name += std::to_string(c);
    decimal_args.push_back("--dec");
    decimal_args.push_back(name);
  }
  struct Case {
    const char* name;
    const std::string& bytes;
    Args options;
  };
  Args csv_decimals = decimal_args;
  csv_decimals.insert(csv_decimals.end(), {"--format", "csv"});
  const Case cases[] = {{"empty.csv", empty, {}},
                        {"decimals.csv", decimals, decimal_args},
                        {"decimals.csv", decimals, csv_decimals}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path input = cwd.write(c.name, c.bytes);
    const std::filesystem::path output = cwd / "out";
    Args args = {input.string(), "--delimiter", "semicolon", "--out", output.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      const rlim_t bytes = 4 * c.bytes.size() + (rlim_t{100} << 20);
      const rlimit limit{bytes, bytes};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
      Outcome outcome = run_program(args, cwd.path());
      if (outcome.status != 0) _exit(11);
      if (outcome.err != "") _exit(12);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit, 11: status, 12: a message";
    EXPECT_TRUE(std::filesystem::exists(output));
    std::filesystem::remove(output);
  }
}

// Where no display can be opened, the window's program (started itself, or through the hand-over)
// says so in one line and ends with status 2, not with the toolkit's abort and a core dump. Run in
// a child process whose environment names the X11 platform and no display.
TEST(Program, WithoutADisplayTheWindowEndsWithOneErrorLine) {
  if (program_under_test().windows) GTEST_SKIP() << "the window is built for Linux only";
  const std::filesystem::path window =
      std::filesystem::path(TESSARY_BINARY).parent_path() / "tessary-gui";
  if (!std::filesystem::exists(window)) GTEST_SKIP() << "built without the window";
  TempDir cwd;
  for (const auto& [program, args] : {std::pair{window.string(), Args{}},
                                      std::pair{std::string(TESSARY_BINARY), Args{"--gui"}}}) {
    SCOPED_TRACE(program);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      Outcome outcome = run_program(args, cwd.path(), program);
      if (outcome.status != 2) _exit(10);
      if (outcome.out != "") _exit(11);
      if (outcome.err !=
          "Error: no display could be opened (platform \"xcb\": could not connect to display)\n")
        _exit(12);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10: status (-1: ended by a signal), 11: standard output, 12: another message";
  }
}

// A copy of the program in a directory of its own, with or without a desktop program beside it.
TEST(Program, HandsOverToTheDesktopProgramBesideIt) {
  TempDir bin;
  const std::string extension = program_under_test().windows ? ".exe" : "";
  const std::filesystem::path program = bin / ("tessary" + extension);
  std::filesystem::copy_file(program_under_test().file, program);
  const std::string window = (bin / ("tessary-gui" + extension)).string();

  // The command line installed alone says so, and how it is used.
  for (const Args& args : {Args{}, Args{""}, Args{"--gui", "x.csv"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Outcome missing = run_program(args, bin.path(), program.string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, std::string(cli::usage_line()) + "\ntessary: the window (tessary-gui" +
                               extension + ") is not installed; name a file to inspect\n");
  }
  if (program_under_test().windows) return;  // the stand-ins below are POSIX shell scripts

  // A stand-in for the window that tells how it was started and ends with status 0.
  bin.write("tessary-gui", "#!/bin/sh\necho \"window with $# arguments\"\n");
  Outcome not_executable = run_program({"--gui"}, bin.path(), program.string());
  EXPECT_EQ(not_executable.status, 2);
  EXPECT_EQ(not_executable.err, "Error: " + window + ": " + std::strerror(EACCES) + "\n");

  std::filesystem::permissions(window, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  for (const Args& args : {Args{}, Args{"--gui", "x.csv", "--out", "y.xlsx"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Outcome opened = run_program(args, bin.path(), program.string());
    EXPECT_EQ(opened.status, 0);
    EXPECT_EQ(opened.out, "window with 0 arguments\n");
    EXPECT_EQ(opened.err, "");
  }
}

}  // namespace
}  // namespace tessary
