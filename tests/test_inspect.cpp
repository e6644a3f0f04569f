/*
 * Tests inspect_file and inspect_standard_input, which read a path or standard input into a Table
 * holding the canonical source, a digest of the raw bytes, the encoding, the delimiter, the
 * records and the issues, and tests the JSON report text. They cover decoding in each encoding,
 * the exact byte limit, the order in which refusals are checked, path resolution through links,
 * and system errors that name the path. Devices, FIFOs and /dev/fd links are read with one bounded
 * read. Pipes are fed from threads, and one test runs the read without superuser rights.
 */
#include "tessary/inspect.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/failure.h"
#include "support/kept_reports.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "tessary/constants.h"
#include "tessary/errors.h"
#include "tessary/sha256.h"

namespace tessary {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using testing::NO_UNPRIVILEGED_USER;
using testing::run_unprivileged;
using testing::TempDir;

// Returns the message of the value error that inspect_file raises, with UTF-8 and automatic
// delimiter detection unless the caller names others.
std::string error_of(const std::filesystem::path& path, std::string_view encoding = "utf-8-sig",
                     std::string_view delimiter = "auto") {
  return testing::value_error_of([&] { inspect_file(path.string(), encoding, delimiter); });
}

TEST(InspectFile, ReturnsTheWholeTable) {
  TempDir dir;
  const std::string bytes = "\xEF\xBB\xBFid;valor\r\n007;1,5\r\n";
  auto path = dir.write("vendas.csv", bytes);
  Table table = inspect_file(path.string());
  EXPECT_EQ(table.source, std::filesystem::canonical(path));
  // Hashing the bytes as stored keeps the digest tied to the file, not to the decoded text.
  EXPECT_EQ(table.digest, sha256_hex(bytes));  // of the raw bytes, byte-order mark included
  EXPECT_EQ(table.encoding, "utf-8-sig");
  EXPECT_EQ(table.delimiter, ';');
  EXPECT_EQ(table.rows.to_vectors(), (Rows{{"id", "valor"}, {"007", "1,5"}}));
  ASSERT_EQ(table.issues.size(), 1u);
  // 007 in record 2, column 1 gets a leading_zero warning, and a warning alone leaves the table
  // valid.
  EXPECT_EQ(table.issues[0], (Issue{"warning", "leading_zero", 2, 1}));
  EXPECT_TRUE(table.valid());
}

TEST(InspectFile, ReportTextHasTheExactLayout) {
  TempDir dir;
  // The second record has one field against two in the header, so it is a column_count error,
  // reported with column 0, and the structure is invalid.
  auto path = dir.write("t.tsv", "a\tb\n1\n");
  Table table = inspect_file(path.string(), "utf-8-sig", "tab");
  testing::keep_report(report_text(table.report()));
  // The tab delimiter is written escaped as \t, and data_rows counts records after the header.
  EXPECT_EQ(report_text(table.report()),
            "{\n"
            "  \"version\": \"0.1.1\",\n"
            "  \"input_sha256\": \"" +
                sha256_hex("a\tb\n1\n") +
                "\",\n"
                "  \"encoding\": \"utf-8-sig\",\n"
                "  \"delimiter\": \"\\t\",\n"
                "  \"data_rows\": 1,\n"
                "  \"columns\": 2,\n"
                "  \"valid_structure\": false,\n"
                "  \"issue_counts\": {\n"
                "    \"error\": 1\n"
                "  },\n"
                "  \"issues\": [\n"
                "    {\n"
                "      \"severity\": \"error\",\n"
                "      \"code\": \"column_count\",\n"
                "      \"record\": 2,\n"
                "      \"column\": 0\n"
                "    }\n"
                "  ],\n"
                "  \"issue_details_truncated\": false\n"
                "}");
}

TEST(InspectFile, EmptyReportCollectionsStayOnTheirKeysLine) {
  TempDir dir;
  auto path = dir.write("ok.csv", "a,b\r\n1,2\r\n");
  std::string text = report_text(inspect_file(path.string()).report());
  testing::keep_report(text);
  // With no issues, the counts and the list are written as {} and [] on their key's line instead
  // of opening an indented block.
  EXPECT_NE(text.find("\n  \"valid_structure\": true,\n  \"issue_counts\": {},\n  \"issues\": [],\n"
                      "  \"issue_details_truncated\": false\n}"),
            std::string::npos)
      << text;
}

TEST(InspectFile, DecodesEachEncoding) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    const char* encoding;
    Rows rows;
  };
  // utf-8-sig drops the BOM, while cp1252 decodes its three bytes as characters and re-encodes
  // them as UTF-8. cp1252 byte 0x80 becomes the euro sign in UTF-8. UTF-16 with no BOM is read
  // little-endian, and with FE FF it is read big-endian.
  const Case cases[] = {
      {"utf8_bom_dropped", "\xEF\xBB\xBFnome,x\n", "utf-8-sig", {{"nome", "x"}}},
      {"utf8_bom_kept_as_cp1252",
       "\xEF\xBB\xBFnome,x\n",
       "cp1252",
       {{"\xC3\xAF\xC2\xBB\xC2\xBFnome", "x"}}},
      {"cp1252_euro", "pre\x80o,x\n", "cp1252", {{"pre\xE2\x82\xACo", "x"}}},
      {"utf16_without_bom_is_le", std::string("a\0,\0b\0", 6), "utf-16", {{"a", "b"}}},
      {"utf16_be_bom", std::string("\xFE\xFF\0a\0,\0b", 8), "utf-16", {{"a", "b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = dir.write(c.name, c.bytes);
    EXPECT_EQ(inspect_file(path.string(), c.encoding, "comma").rows.to_vectors(), c.rows);
  }
  // A UTF-8 sequence cut short by the line break does not decode, so the encoding is refused.
  EXPECT_EQ(error_of(dir.write("bad.csv", "a,\xC3\n"), "utf-8-sig", "comma"),
            "Incompatible encoding. Select UTF-8, Windows-1252 or UTF-16 explicitly.");
}

TEST(InspectFile, ByteLimitIsExact) {
  TempDir dir;
  std::string at_limit = "a,b\n";
  // 8 + 191 + 1 = 200 bytes per line, so the count of whole lines after the 4-byte header is
  // (MAX_BYTES - 4) / 200.
  const std::string line = "1234567," + std::string(191, 'x') + "\n";  // 200 bytes
  while (at_limit.size() + line.size() <= MAX_BYTES) at_limit += line;
  // Padding with x makes the file exactly MAX_BYTES long and forms one last record with no line
  // break. The expected 2 counts the header plus that tail.
  at_limit.resize(MAX_BYTES, 'x');
  EXPECT_EQ(inspect_file(dir.write("at.csv", at_limit).string(), "utf-8-sig", "comma").rows.size(),
            2 + (MAX_BYTES - 4) / 200);
  // One byte more fails before decoding: the extra byte would not even decode.
  EXPECT_EQ(error_of(dir.write("over.csv", at_limit + "\xFF"), "utf-8-sig", "comma"),
            "Prototype limit: 10 MiB per file.");
}

TEST(InspectFile, RefusesWithTheMessageOfEachStep) {
  TempDir dir;
  auto sound = dir.write("sound.csv", "a,b\n");
  struct Case {
    const char* name;
    std::filesystem::path path;
    const char* encoding;
    const char* delimiter;
    const char* message;
  };
  // The cases show the order of checks: encoding and delimiter names are checked before the file
  // is opened (a missing file still gets the name message), and "," is not a delimiter name. Under
  // auto, detection fails first on empty, BOM-only and one-column files, because detection needs
  // at least two records and two columns.
  const Case cases[] = {
      {"unknown_encoding", sound, "latin1", "comma", "Unsupported encoding or delimiter."},
      {"unknown_delimiter", sound, "utf-8-sig", ",", "Unsupported encoding or delimiter."},
      // Names are checked before the file is opened.
      {"names_before_open", dir.path() / "missing.csv", "utf-8-sig", "colon",
       "Unsupported encoding or delimiter."},
      {"empty_named", dir.write("empty.csv", ""), "utf-8-sig", "comma",
       "Empty file or missing header."},
      {"leading_break_named", dir.write("lead.csv", "\r\na,b\r\n"), "utf-8-sig", "semicolon",
       "Empty file or missing header."},
      {"bom_only_named", dir.write("bom.csv", "\xEF\xBB\xBF"), "utf-8-sig", "tab",
       "Empty file or missing header."},
      // Detection runs before the empty-file rule.
      {"empty_auto", dir.path() / "empty.csv", "utf-8-sig", "auto",
       "Delimiter could not be detected. Select it explicitly."},
      {"bom_only_auto", dir.path() / "bom.csv", "utf-8-sig", "auto",
       "Delimiter could not be detected. Select it explicitly."},
      {"single_column_auto", dir.write("one.csv", "nome\nAna\nRui\n"), "utf-8-sig", "auto",
       "Delimiter could not be detected. Select it explicitly."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.path, c.encoding, c.delimiter), c.message);
  }
  // The same one-column file is accepted when a delimiter is named.
  EXPECT_EQ(inspect_file((dir.path() / "one.csv").string(), "utf-8-sig", "pipe").rows.size(), 3u);
}

TEST(InspectFile, NamedDelimiterIsUsedAsGiven) {
  TempDir dir;
  auto path = dir.write("semi.csv", "a;b\n1;2\n");
  // A named delimiter is not checked against the content, so each line stays one field with its
  // semicolons.
  Table table = inspect_file(path.string(), "utf-8-sig", "comma");
  EXPECT_EQ(table.delimiter, ',');
  EXPECT_EQ(table.rows.to_vectors(), (Rows{{"a;b"}, {"1;2"}}));
}

TEST(InspectFile, ResolvesThePathBeforeOpening) {
  TempDir dir;
  auto real = dir.write("real.csv", "a,b\n");
  std::filesystem::create_directory(dir.path() / "sub");
  std::filesystem::create_symlink(real, dir.path() / "link.csv");
  std::filesystem::create_directory_symlink(dir.path(), dir.path() / "again");
  const auto canonical = std::filesystem::canonical(real);
  for (const auto& spelling : {dir.path() / "link.csv", dir.path() / "sub" / ".." / "real.csv",
                               dir.path() / "again" / "link.csv"}) {
    SCOPED_TRACE(spelling.string());
    EXPECT_EQ(inspect_file(spelling.string(), "utf-8-sig", "comma").source, canonical);
  }
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path() / "sub");
  // A relative path is resolved against the working directory at the time of the call.
  Table relative = inspect_file("../real.csv", "utf-8-sig", "comma");
  std::filesystem::current_path(previous);
  EXPECT_EQ(relative.source, canonical);
}

TEST(InspectFile, OperatingSystemErrorsNameThePath) {
  TempDir dir;
  // weakly_canonical is used because the file does not exist; the message is the path, a colon,
  // and the system's text.
  const auto missing = std::filesystem::weakly_canonical(dir.path()) / "missing.csv";
  try {
    inspect_file(missing.string());
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(std::string(e.what()), missing.string() + ": " + std::strerror(ENOENT));
  }
  try {
    // Opening a directory fails with is_a_directory rather than reading it.
    inspect_file(dir.path().string(), "utf-8-sig", "comma");
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::is_a_directory);
  }
}

TEST(InspectFile, ReportsTheSystemErrorForAnUnreadableFile) {
  TempDir dir;
  namespace fs = std::filesystem;
  const auto path = dir.write("secret.csv", "a,b\n");
  fs::permissions(path, fs::perms::none);
  // The file has no permissions, but the directory can be searched by others, so an unprivileged
  // reader reaches the file and fails with EACCES when opening it.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const std::string expected = fs::weakly_canonical(path).string() + ": " + std::strerror(EACCES);

  // Each return value tells a different outcome apart, since the failure cannot be reported from
  // inside the callback.
  const int status = run_unprivileged([&] {
    try {
      inspect_file(path.string(), "utf-8-sig", "comma");
    } catch (const std::system_error& e) {
      return e.code() == std::errc::permission_denied && e.what() == expected ? 0 : 2;
    } catch (...) {
      return 3;
    }
    return 1;
  });
  // Without an unprivileged user to switch to, permissions would not stop the read, so the test is
  // skipped.
  if (status == NO_UNPRIVILEGED_USER) GTEST_SKIP() << "cannot drop the superuser's rights";
  EXPECT_EQ(status, 0) << "1: read anyway, 2: another system error, 3: another failure";
}

// Devices and pipes have no size to go by: the read stops at the end or after MAX_BYTES + 1
// bytes, and the size limit comes before decoding and detection.
TEST(InspectFile, ReadsSpecialFilesWithOneBoundedRead) {
  for (std::string_view encoding : ENCODINGS) {
    SCOPED_TRACE(encoding);
    // The endless stream of zeros hits the size limit in every encoding, before decoding could
    // even start.
    EXPECT_EQ(error_of("/dev/zero", encoding, "auto"), "Prototype limit: 10 MiB per file.");
  }
  // /dev/null reads as empty, so the named delimiter reaches the empty-file rule.
  EXPECT_EQ(error_of("/dev/null", "utf-8-sig", "comma"), "Empty file or missing header.");

  TempDir dir;
  const auto fifo = dir.path() / "pipe.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until a reader opens it, so the writer runs in its own
  // thread.
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << "a;b\r\n1;2\r\n"; });
  const Table table = inspect_file(fifo.string());
  writer.join();
  EXPECT_EQ(table.rows.to_vectors(), (Rows{{"a", "b"}, {"1", "2"}}));

  // A stream far beyond the limit: once the reader closes the pipe, the writer has got no more
  // than the limit and the pipe's buffer into it.
  std::size_t written = 0, buffered = 0;
  // Writes after the reader closes fail with EPIPE instead of raising SIGPIPE; the previous
  // handler is restored after the join.
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  std::thread flood([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    // If open fails, written stays 0 and the later EXPECT_GT fails.
    if (fd < 0) return;
    // The pipe's capacity, which the writer may still fill after the reader has stopped reading.
    buffered = static_cast<std::size_t>(fcntl(fd, F_GETPIPE_SZ));
    const std::string chunk(65536, 'x');
    while (written < 4 * MAX_BYTES) {
      const ssize_t n = ::write(fd, chunk.data(), chunk.size());
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  EXPECT_EQ(error_of(fifo, "utf-8-sig", "comma"), "Prototype limit: 10 MiB per file.");
  flood.join();
  std::signal(SIGPIPE, previous);
  // The reader took more than the limit and then stopped: writes ended within MAX_BYTES + 1 plus
  // what the pipe could buffer.
  EXPECT_GT(written, MAX_BYTES);
  EXPECT_LE(written, MAX_BYTES + 1 + buffered);
}

// /dev/fd/N of a pipe leads through /proc/PID/fd to "pipe:[INODE]", which is no path: the pipe is
// read through the link, which the source names.
TEST(InspectFile, ReadsAPipeThroughTheLinkThatNamesIt) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string content = "a;b\r\n1;2\r\n";
  std::thread writer([&] {
    // Closing the write end gives the reader the end of the stream.
    EXPECT_EQ(::write(ends[1], content.data(), content.size()),
              static_cast<ssize_t>(content.size()));
    ::close(ends[1]);
  });
  const std::string path = "/dev/fd/" + std::to_string(ends[0]);
  const Table table = inspect_file(path);
  writer.join();
  ::close(ends[0]);
  EXPECT_EQ(table.rows.to_vectors(), (Rows{{"a", "b"}, {"1", "2"}}));
  EXPECT_EQ(table.digest, sha256_hex(content));
  // The source keeps the /dev/fd link name, made canonical, and not the pipe:[...] target it
  // points to.
  EXPECT_EQ(table.source, std::filesystem::canonical("/dev/fd") / std::to_string(ends[0]));
}

// Standard input is read where it stands, left open, and names no source.
TEST(InspectStandardInput, ReadsStandardInputAsAFile) {
  // Standard input is saved and replaced with the pipe's read end, then restored at the end of the
  // test.
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
  ::close(ends[0]);
  const std::string content = "a,b\n1,2\n";
  // This short content fits in the pipe's buffer, so it can be written before the read without a
  // thread. Closing the write end ends the stream.
  EXPECT_EQ(::write(ends[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(ends[1]);
  const Table table = inspect_standard_input("utf-8-sig", "comma");
  EXPECT_EQ(table.rows.to_vectors(), (Rows{{"a", "b"}, {"1", "2"}}));
  EXPECT_EQ(table.digest, sha256_hex(content));
  EXPECT_TRUE(table.source.empty());
  // F_GETFD succeeds only on an open descriptor, which shows the read left standard input open.
  EXPECT_NE(::fcntl(STDIN_FILENO, F_GETFD), -1);  // still open
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
}

TEST(InspectFile, EmptyPathNamesTheCurrentDirectory) {
  TempDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  try {
    inspect_file("");
    // ADD_FAILURE lets the test go on, so the working directory is still restored; FAIL would
    // return first and skip that step.
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::is_a_directory);
  }
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace tessary
