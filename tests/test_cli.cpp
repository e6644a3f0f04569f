// End to end: the built program on the files in examples/ and on temporary files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tessary/sha256.h"

extern char** environ;

namespace tessary {
namespace {

using Args = std::vector<std::string>;
using nlohmann::ordered_json;
using testing::read_file;
using testing::TempDir;

const std::filesystem::path EXAMPLES = TESSARY_EXAMPLES;

struct Outcome {
  int status;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs the program with `args` in the directory `cwd`, standard input empty.
Outcome run_program(const Args& args, const std::filesystem::path& cwd,
                    const std::string& program = TESSARY_BINARY) {
  TempDir capture;
  const std::string out_path = (capture / "stdout").string();
  const std::string err_path = (capture / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<std::string> storage = {program};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {-1, "", std::string("spawn failed: ") + std::strerror(spawned)};
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return {status, read_file(out_path), read_file(err_path)};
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

TEST(Program, OperatingSystemErrorsCarryThePathAndTheSystemText) {
  TempDir cwd;
  Outcome missing = run_program({"nao_existe.csv"}, cwd.path());
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "Error: " + (cwd / "nao_existe.csv").string() + ": " + std::strerror(ENOENT) + "\n");

  // The same export twice: the second finds its output and leaves it as it was.
  const Args args = {(EXAMPLES / "clientes.csv").string(), "--out", "clientes.xlsx"};
  ASSERT_EQ(run_program(args, cwd.path()).status, 0);
  const std::string first = read_file(cwd / "clientes.xlsx");
  Outcome again = run_program(args, cwd.path());
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err,
            "Error: " + (cwd / "clientes.xlsx").string() + ": " + std::strerror(EEXIST) + "\n");
  EXPECT_EQ(read_file(cwd / "clientes.xlsx"), first);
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

// A copy of the program in a directory of its own, with or without a desktop program beside it.
TEST(Program, HandsOverToTheDesktopProgramBesideIt) {
  TempDir bin;
  const std::filesystem::path program = bin / "tessary";
  std::filesystem::copy_file(TESSARY_BINARY, program);
  const std::string window = (bin / "tessary-gui").string();

  for (const Args& args : {Args{}, Args{""}, Args{"--gui", "x.csv"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Outcome missing = run_program(args, bin.path(), program.string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Error: " + window + ": " + std::strerror(ENOENT) + "\n");
  }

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
