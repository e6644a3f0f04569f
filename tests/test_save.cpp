#include "tessary/save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "support/failure.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "tessary/csv_writer.h"
#include "tessary/errors.h"
#include "tessary/internal/save_calls.h"
#include "tessary/internal/zip.h"
#include "tessary/sha256.h"
#include "tessary/xlsx.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::NO_UNPRIVILEGED_USER;
using testing::read_file;
using testing::run_unprivileged;
using testing::TempDir;

constexpr const char* LINK_MESSAGE = "value_error: Output cannot be a symbolic link.";
constexpr const char* SOURCE_MESSAGE = "value_error: Output cannot replace the source file.";

using testing::failure_of;

std::string os_failure(int code, const fs::path& path) {
  return "system_error generic " + std::to_string(code) + ": " + path.string() + ": " +
         std::strerror(code);
}

// `path` relative to the current directory, written as it is (fs::relative would resolve links).
std::string relative_to_cwd(const fs::path& path) {
  return path.lexically_relative(fs::current_path()).string();
}

TEST(SaveNew, WritesAllTheBytesToANewFile) {
  TempDir dir;
  const std::string contents[] = {"", "x", std::string("a\0b\r\n\xFF", 6),
                                  std::string(300000, 'z')};
  int n = 0;
  for (const std::string& bytes : contents) {
    const fs::path target = dir / ("out" + std::to_string(n++));
    save_new(target.string(), bytes);
    EXPECT_EQ(read_file(target), bytes);
  }
  // A relative target is taken from the current directory.
  save_new(relative_to_cwd(dir / "relative.txt"), "r");
  EXPECT_EQ(read_file(dir / "relative.txt"), "r");
}

TEST(SaveNew, NeverTouchesAnExistingFile) {
  TempDir dir;
  const fs::path existing = dir.write("report.json", "old");
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  fs::last_write_time(existing, old_time);

  EXPECT_EQ(failure_of([&] { save_new(existing.string(), "new"); }), os_failure(EEXIST, existing));
  EXPECT_EQ(read_file(existing), "old");
  EXPECT_EQ(fs::last_write_time(existing), old_time);

  fs::create_directory(dir / "folder");
  EXPECT_EQ(failure_of([&] { save_new((dir / "folder").string(), "new"); }),
            os_failure(EEXIST, dir / "folder"));
}

TEST(SaveNew, RefusesATargetThatIsASymbolicLink) {
  TempDir dir;
  const fs::path file = dir.write("file.txt", "kept");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "missing.txt", dir / "dangling");
  fs::create_symlink(file, dir / "to_file");
  fs::create_symlink(dir / "folder", dir / "to_folder");
  fs::create_symlink("missing.txt", dir / "relative_dangling");

  for (const char* name : {"dangling", "to_file", "to_folder", "relative_dangling"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failure_of([&] { save_new((dir / name).string(), "new"); }), LINK_MESSAGE);
    EXPECT_EQ(failure_of([&] { save_new(relative_to_cwd(dir / name), "new"); }), LINK_MESSAGE);
  }
  EXPECT_FALSE(fs::exists(dir / "missing.txt"));
  EXPECT_EQ(read_file(file), "kept");

  // A link among the directories on the way is followed.
  save_new((dir / "to_folder" / "new.txt").string(), "via link");
  EXPECT_EQ(read_file(dir / "folder" / "new.txt"), "via link");
}

TEST(SaveNew, RefusesTheProtectedPathHoweverItIsWritten) {
  TempDir dir;
  fs::create_directory(dir / "real");
  const fs::path source = dir.write("real/in.csv", "a,b\r\n");
  fs::create_directory_symlink(dir / "real", dir / "link");
  const fs::path other = dir.write("other.csv", "x");

  struct Case {
    const char* name;
    std::string target;
    std::vector<fs::path> protected_paths;
  };
  const Case cases[] = {
      {"same_path", source.string(), {source}},
      {"relative_target", relative_to_cwd(source), {source}},
      {"dot_components", (dir / "real" / ".." / "real" / "." / "in.csv").string(), {source}},
      {"through_linked_directory", (dir / "link" / "in.csv").string(), {source}},
      {"protected_through_link", source.string(), {dir / "link" / "in.csv"}},
      {"protected_relative", (dir / "link" / "in.csv").string(), {relative_to_cwd(source)}},
      {"second_of_several", source.string(), {other, source}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { save_new(c.target, "replaced", c.protected_paths); }),
              SOURCE_MESSAGE);
  }
  EXPECT_EQ(read_file(source), "a,b\r\n");

  // A new file next to the protected one is fine.
  save_new((dir / "link" / "out.csv").string(), "new", {source});
  EXPECT_EQ(read_file(dir / "real" / "out.csv"), "new");
}

TEST(SaveNew, ReportsTheSystemErrorForAMissingDirectory) {
  TempDir dir;
  const fs::path file = dir.write("file.txt", "");
  const fs::path missing = dir / "missing" / "out.txt";
  EXPECT_EQ(failure_of([&] { save_new(missing.string(), "x"); }), os_failure(ENOENT, missing));
  EXPECT_EQ(failure_of([&] { save_new((file / "out.txt").string(), "x"); }),
            os_failure(ENOTDIR, file / "out.txt"));
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(SaveNew, ReportsTheSystemErrorForAnUnwritableDirectory) {
  TempDir dir;
  using fs::perms;
  const perms read_and_enter = perms::owner_read | perms::owner_exec | perms::group_read |
                               perms::group_exec | perms::others_read | perms::others_exec;
  fs::permissions(dir.path(), read_and_enter | perms::owner_write);
  fs::create_directory(dir / "locked");
  fs::permissions(dir / "locked", read_and_enter);
  const fs::path target = dir / "locked" / "out.csv";

  const int status = run_unprivileged([&] {
    return failure_of([&] { save_new(target.string(), "x"); }) == os_failure(EACCES, target) ? 0
                                                                                             : 1;
  });
  if (status == NO_UNPRIVILEGED_USER) GTEST_SKIP() << "cannot drop the superuser's rights";
  EXPECT_EQ(status, 0) << "1: not the system's access error";
  EXPECT_FALSE(fs::exists(target));
}

// Calls whose write hands each call to `step`, after checking that nothing is under the target's
// name while the file is being written.
using WriteCall = std::function<ssize_t(int, const void*, std::size_t)>;

FileCalls failing_calls(const fs::path& target, WriteCall step) {
  FileCalls calls;
  calls.write = [target, step](int fd, const void* data, std::size_t size) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "named before it was complete";
    return step(fd, data, size);
  };
  return calls;
}

TEST(SaveNew, DeletesTheFileWhenWritingFails) {
  TempDir dir;
  const fs::path target = dir / "out.xlsx";
  const std::string bytes(10000, 'b');

  struct Case {
    const char* name;
    FileCalls calls;
    std::string failure;
  };
  int calls_made = 0;
  const Case cases[] = {
      {"first_write_fails",
       failing_calls(target,
                     [](int, const void*, std::size_t) -> ssize_t {
                       errno = ENOSPC;
                       return -1;
                     }),
       os_failure(ENOSPC, target)},
      {"fails_after_partial_writes",
       failing_calls(target,
                     [&calls_made](int fd, const void* data, std::size_t) -> ssize_t {
                       if (++calls_made > 3) {
                         errno = EIO;
                         return -1;
                       }
                       return ::write(fd, data, 100);
                     }),
       os_failure(EIO, target)},
      {"no_progress",
       failing_calls(target, [](int, const void*, std::size_t) -> ssize_t { return 0; }),
       os_failure(EIO, target)},
      {"close_fails_after_every_byte",
       {::write,
        [](int fd) {
          ::close(fd);
          errno = EIO;
          return -1;
        }},
       os_failure(EIO, target)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { save_new(target.string(), bytes, {}, c.calls); }), c.failure);
    EXPECT_FALSE(fs::exists(target));
  }

  // Any other failure while writing, an exception included, deletes the file and passes on.
  FileCalls throwing = failing_calls(
      target, [](int, const void*, std::size_t) -> ssize_t { throw std::bad_alloc(); });
  EXPECT_THROW(save_new(target.string(), bytes, {}, throwing), std::bad_alloc);
  EXPECT_FALSE(fs::exists(target));
}

// The ways a new file is made: unnamed where the file system has unnamed files, or under a hidden
// temporary name where it refuses them, renamed without replacing, or where the file system can
// do that neither by a rename nor by a hard link (FAT through FUSE), moved onto a name reserved
// for it (the refusals are made by the calls).
struct Way {
  const char* name;
  int refusal;                 // 0: unnamed files allowed
  bool links_refused = false;  // and no rename without replacing either
};
constexpr Way WAYS[] = {
    {"unnamed", 0},
    {"temporary name, unnamed files refused (EOPNOTSUPP)", EOPNOTSUPP},
    {"temporary name, an older kernel (EISDIR)", EISDIR},
    {"temporary name moved onto a reserved name (links refused)", EOPNOTSUPP, true}};

// The system calls of `way`: the real ones, with the unnamed file and the links refused where
// `way` says so.
FileCalls calls_of(const Way& way) {
  FileCalls calls;
  if (way.refusal != 0)
    calls.create_unnamed = [code = way.refusal](const fs::path&) -> std::optional<int> {
      errno = code;
      return std::nullopt;
    };
  if (way.links_refused)
    calls.rename_new = [](const fs::path&, const fs::path&) {
      errno = EPERM;  // link(2) on FAT through FUSE
      return -1;
    };
  return calls;
}

// Whether the file system of `folder` has unnamed files; where it has none, the program makes its
// files the other way and the tests of the unnamed one have nothing to show.
bool has_unnamed_files(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

// Every name in `folder`, hidden ones included, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Between its checks and the creation, the target may become a symbolic link (another program
// makes one, to a file of its choice or to one that does not exist yet), here at the first call
// on the new file. The naming of the complete file, which follows no link, must then fail with
// the system's file-exists error, and nothing may ever be written through the link.
TEST(SaveNew, ATargetThatBecomesALinkAfterTheChecksIsStillRefused) {
  TempDir dir;
  const fs::path target = dir / "out.csv";
  const fs::path existing = dir.write("kept.csv", "kept");
  const fs::path missing = dir / "created_through_link.csv";
  for (const Way& way : WAYS) {
    for (const fs::path& destination : {existing, missing}) {
      SCOPED_TRACE(std::string(way.name) + ", link to " + destination.filename().string());
      FileCalls calls = calls_of(way);
      calls.create_unnamed = [&, create = calls.create_unnamed](const fs::path& folder) {
        fs::create_symlink(destination, target);
        return create(folder);
      };
      EXPECT_EQ(failure_of([&] { save_new(target.string(), "new", {}, calls); }),
                os_failure(EEXIST, target));
      EXPECT_FALSE(fs::exists(fs::symlink_status(missing))) << "a file was made through the link";
      EXPECT_EQ(read_file(existing), "kept") << "a file was written through the link";
      EXPECT_EQ(fs::read_symlink(target), destination);
      fs::remove(target);
      EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"kept.csv"});
    }
  }
}

// The calls on the way to the name, in order, for each way the file is made: the data reaches the
// disk before the file has its name, the name comes only once the file is complete, under a
// temporary name the file is hidden and in the target's folder, and the folder's entries are
// flushed last. An existing target fails before any of these.
TEST(SaveNew, FlushesTheFileBeforeItGetsItsName) {
  TempDir dir;
  const fs::path target = dir / "out.csv";
  const std::string bytes(300000, 'q');
  std::vector<std::string> steps;
  auto step = [&](std::string name) {
    if (fs::exists(fs::symlink_status(target)))
      name += read_file(target) == bytes   ? " (named, complete)"
              : fs::file_size(target) == 0 ? " (reserved, empty)"
                                           : " (named, INCOMPLETE)";
    if (steps.empty() || steps.back() != name) steps.push_back(name);
  };
  for (const Way& way : WAYS) {
    SCOPED_TRACE(way.name);
    if (way.refusal == 0 && !has_unnamed_files(dir.path())) continue;
    FileCalls calls = calls_of(way);
    auto create_unnamed = calls.create_unnamed;
    calls.create_unnamed = [&, create_unnamed](const fs::path& folder) {
      EXPECT_EQ(folder, dir.path());
      step("create_unnamed");
      return create_unnamed(folder);
    };
    calls.write = [&](int fd, const void* data, std::size_t size) {
      step("write");
      return ::write(fd, data, size);
    };
    calls.sync = [&](int fd) {
      step("sync");
      return platform::sync_file(fd);
    };
    calls.link_unnamed = [&](int fd, const fs::path& name) {
      step("link_unnamed");
      return platform::link_unnamed(fd, name);
    };
    calls.close = [&](int fd) {
      step("close");
      return ::close(fd);
    };
    calls.rename_new = [&, rename_new = calls.rename_new](const fs::path& from,
                                                          const fs::path& name) {
      EXPECT_EQ(from.parent_path(), dir.path());
      EXPECT_TRUE(from.filename().string().starts_with(".tessary-")) << from;
      step("rename_new");
      return rename_new(from, name);
    };
    calls.reserve_name = [&](const fs::path& name) {
      step("reserve_name");
      return platform::reserve_name(name);
    };
    calls.move_into_reserved = [&](const fs::path& from, const fs::path& name,
                                   const platform::FileIdentity& reserved) {
      step("move_into_reserved");
      return platform::move_into_reserved(from, name, reserved);
    };
    calls.sync_folder = [&](const fs::path& folder) {
      EXPECT_EQ(folder, dir.path());
      step("sync_folder");
      return platform::sync_folder(folder);
    };
    steps.clear();
    save_new(target.string(), bytes, {}, calls);
    std::vector<std::string> expected = {"create_unnamed", "write", "sync"};
    if (way.refusal == 0)
      expected.insert(expected.end(), {"link_unnamed", "close (named, complete)"});
    else
      expected.insert(expected.end(), {"close", "rename_new"});
    if (way.links_refused)
      expected.insert(expected.end(), {"reserve_name", "move_into_reserved (reserved, empty)"});
    expected.emplace_back("sync_folder (named, complete)");
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.csv"});

    steps.clear();
    EXPECT_EQ(failure_of([&] { save_new(target.string(), "again", {}, calls); }),
              os_failure(EEXIST, target));
    EXPECT_EQ(steps, std::vector<std::string>{}) << "work began on an existing target";
    EXPECT_EQ(read_file(target), bytes);
    fs::remove(target);
  }
}

// A failure at any step of either way, up to the flush of the folder after the name was given,
// leaves nothing in the folder, neither under the target's name nor under a temporary one, and
// passes the system's error on, naming the target. So does a file that appears under the name
// after the checks: the naming fails with the file-exists error and that file is left as it was.
TEST(SaveNew, AFailureOnTheWayToTheNameLeavesNothing) {
  TempDir dir;
  const fs::path target = dir / "out.xlsx";
  const std::string bytes(200000, 'f');
  auto fail = [](int code) {
    errno = code;
    return -1;
  };
  struct Case {
    const char* step;
    int error;
    std::function<void(FileCalls&)> inject;
    bool reserved_name_only = false;  // a step of the way onto a reserved name alone
  };
  const Case cases[] = {
      {"write", ENOSPC,
       [&](FileCalls& c) {
         c.write = [&](int, const void*, std::size_t) { return fail(ENOSPC); };
       }},
      {"sync", EIO, [&](FileCalls& c) { c.sync = [&](int) { return fail(EIO); }; }},
      {"close", EIO,
       [&](FileCalls& c) {
         c.close = [&](int fd) {
           ::close(fd);
           return fail(EIO);
         };
       }},
      {"link_unnamed", EIO,
       [&](FileCalls& c) { c.link_unnamed = [&](int, const fs::path&) { return fail(EIO); }; }},
      {"rename_new", EIO,
       [&](FileCalls& c) {
         c.rename_new = [&](const fs::path&, const fs::path&) { return fail(EIO); };
       }},
      {"reserve_name", EIO,
       [&](FileCalls& c) {
         c.reserve_name = [&](const fs::path&) -> std::optional<platform::FileIdentity> {
           errno = EIO;
           return std::nullopt;
         };
       },
       true},
      {"move_into_reserved", EIO,
       [&](FileCalls& c) {
         c.move_into_reserved = [&](const fs::path&, const fs::path&,
                                    const platform::FileIdentity&) { return fail(EIO); };
       },
       true},
      {"the reserved name replaced by another file", EEXIST,
       [&](FileCalls& c) {
         c.move_into_reserved = [&](const fs::path& from, const fs::path& name,
                                    const platform::FileIdentity& reserved) {
           fs::rename(dir.write("theirs.tmp", "theirs"), name);  // a file of another inode
           return platform::move_into_reserved(from, name, reserved);
         };
       },
       true},
      {"sync_folder", EIO,
       [&](FileCalls& c) { c.sync_folder = [&](const fs::path&) { return fail(EIO); }; }},
      {"a file appears under the name", EEXIST,
       [&](FileCalls& c) {
         c.sync = [&](int fd) {
           dir.write("out.xlsx", "theirs");
           return platform::sync_file(fd);
         };
       }},
  };
  for (const Way& way : WAYS) {
    if (way.refusal == 0 && !has_unnamed_files(dir.path())) continue;
    for (const Case& c : cases) {
      const std::string_view other_way = way.refusal == 0 ? "rename_new" : "link_unnamed";
      if (c.step == other_way || (c.reserved_name_only && !way.links_refused)) continue;
      SCOPED_TRACE(std::string(way.name) + ", " + c.step);
      FileCalls calls = calls_of(way);
      c.inject(calls);
      EXPECT_EQ(failure_of([&] { save_new(target.string(), bytes, {}, calls); }),
                os_failure(c.error, target));
      if (c.error == EEXIST) {
        EXPECT_EQ(read_file(target), "theirs");
        fs::remove(target);
      }
      EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
    }
  }
}

// Records whose workbook passes through the streamed saver's buffer several times.
Records incompressible_records() {
  std::mt19937 generator(3);
  std::vector<std::vector<std::string>> rows = {{"id", "texto"}};
  while (rows.size() * 1500 < 3 * NEW_FILE_BUFFER) {
    std::string text(1500, ' ');
    for (char& c : text) c = static_cast<char>('!' + generator() % 90);
    rows.push_back({std::to_string(rows.size()), text});
  }
  return Records::from(rows);
}

// The workbook is written as it is compressed, its header patched after its data and the file
// read back for its digest: a failure at any of these steps, or of the close, deletes the file
// and passes on, as do the refusals before the file is made.
TEST(SaveXlsx, DeletesTheFileWhenAnyStepFails) {
  TempDir dir;
  const fs::path target = dir / "out.xlsx";
  const Records records = incompressible_records();
  auto failing = [](int code) {
    errno = code;
    return ssize_t{-1};
  };
  int writes = 0;
  FileCalls write_fails_mid_stream;
  write_fails_mid_stream.write = [&](int fd, const void* data, std::size_t size) {
    if (++writes < 3) return ::write(fd, data, size);
    struct stat written {};
    EXPECT_EQ(fstat(fd, &written), 0);
    EXPECT_GT(written.st_size, static_cast<off_t>(NEW_FILE_BUFFER)) << "not in the middle";
    return failing(ENOSPC);
  };
  FileCalls patch_fails;
  patch_fails.write_at = [&](int, const void*, std::size_t, std::uint64_t) { return failing(EIO); };
  FileCalls read_back_fails;
  read_back_fails.read_at = [&](int, void*, std::size_t, std::uint64_t) { return failing(EIO); };
  FileCalls file_shorter_than_written;
  file_shorter_than_written.read_at = [](int fd, void* data, std::size_t size, std::uint64_t at) {
    return at == 0 ? ::pread(fd, data, size, 0) : ssize_t{0};
  };
  FileCalls close_fails;
  close_fails.close = [&](int fd) {
    ::close(fd);
    return static_cast<int>(failing(EIO));
  };
  struct Case {
    const char* name;
    const FileCalls& calls;
    std::string failure;
  };
  const Case cases[] = {
      {"write_fails_mid_stream", write_fails_mid_stream, os_failure(ENOSPC, target)},
      {"patch_fails", patch_fails, os_failure(EIO, target)},
      {"read_back_fails", read_back_fails, os_failure(EIO, target)},
      {"file_shorter_than_written", file_shorter_than_written, os_failure(EIO, target)},
      {"close_fails", close_fails, os_failure(EIO, target)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { save_xlsx(records, target.string(), {}, c.calls); }), c.failure);
    EXPECT_FALSE(fs::exists(target));
  }

  writes = 0;
  FileCalls out_of_memory;
  out_of_memory.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
    if (++writes == 2) throw std::bad_alloc();
    return ::write(fd, data, size);
  };
  EXPECT_THROW(save_xlsx(records, target.string(), {}, out_of_memory), std::bad_alloc);
  EXPECT_FALSE(fs::exists(target));

  const fs::path source = dir.write("in.csv", "a\r\n");
  fs::create_symlink(dir / "missing", dir / "dangling");
  EXPECT_EQ(failure_of([&] { save_xlsx(records, (dir / "dangling").string(), {source}); }),
            LINK_MESSAGE);
  EXPECT_EQ(failure_of([&] { save_xlsx(records, source.string(), {source}); }), SOURCE_MESSAGE);
  EXPECT_EQ(read_file(source), "a\r\n");
}

// Records whose CSV passes through the streamed saver's buffer several times, one of them alone
// larger than the buffer, with fields that need quotes and formula-like ones.
Records records_beyond_the_csv_buffer() {
  std::vector<std::vector<std::string>> rows = {{"id", "texto", "nota"}};
  while (rows.size() * 1000 < 3 * CSV_CHUNK) {
    const std::string id = std::to_string(rows.size());
    rows.push_back({id, std::string(1000, static_cast<char>('a' + rows.size() % 26)),
                    rows.size() % 7 == 0 ? "say \"" + id + "\"" : "-" + id});
    if (rows.size() == 1000) rows.push_back({"1000", std::string(CSV_CHUNK + 1, '"'), "x"});
  }
  return Records::from(rows);
}

// The CSV is written as it is built: the file holds the bytes of csv_bytes and the summary's
// digest is theirs, however many times the buffer was filled.
TEST(SaveCsv, WritesWhatCsvBytesGives) {
  TempDir dir;
  const Records records = records_beyond_the_csv_buffer();
  const fs::path target = dir / "out.csv";
  const std::string digest = save_csv(records, ';', true, target.string());
  const std::string written = read_file(target);
  EXPECT_GT(written.size(), 3 * CSV_CHUNK);
  EXPECT_TRUE(written == csv_bytes(records, ';', true).view()) << "the file differs from csv_bytes";
  EXPECT_EQ(digest, sha256_hex(written));
}

// A failed write or close deletes the file and passes on; the formula guard refuses before
// anything else, even before the target is looked at, so its refusal makes no file.
TEST(SaveCsv, DeletesTheFileWhenAnyStepFailsAndRefusesFormulasFirst) {
  TempDir dir;
  const fs::path target = dir / "out.csv";
  const Records records = records_beyond_the_csv_buffer();
  auto failing = [](int code) {
    errno = code;
    return ssize_t{-1};
  };
  int writes = 0;
  FileCalls write_fails_mid_stream;
  write_fails_mid_stream.write = [&](int fd, const void* data, std::size_t size) {
    if (++writes < 3) return ::write(fd, data, size);
    return failing(ENOSPC);
  };
  FileCalls close_fails;
  close_fails.close = [&](int fd) {
    ::close(fd);
    return static_cast<int>(failing(EIO));
  };
  FileCalls out_of_memory;
  out_of_memory.write = [&](int, const void*, std::size_t) -> ssize_t { throw std::bad_alloc(); };
  for (const FileCalls* calls : {&write_fails_mid_stream, &close_fails}) {
    writes = 0;
    EXPECT_EQ(failure_of([&] { save_csv(records, ',', true, target.string(), {}, *calls); }),
              os_failure(calls == &close_fails ? EIO : ENOSPC, target));
    EXPECT_FALSE(fs::exists(target));
  }
  EXPECT_THROW(save_csv(records, ',', true, target.string(), {}, out_of_memory), std::bad_alloc);
  EXPECT_FALSE(fs::exists(target));

  const std::string formulas =
      "value_error: CSV contains cells that may be interpreted as formulas. Use text XLSX or "
      "enable explicit apostrophe prefixes.";
  const fs::path source = dir.write("in.csv", "a\r\n");
  fs::create_symlink(dir / "missing", dir / "dangling");
  for (const fs::path& where : {target, dir / "dangling", source, dir / "no" / "out.csv"}) {
    SCOPED_TRACE(where.string());
    EXPECT_EQ(failure_of([&] { save_csv(records, ',', false, where.string(), {source}); }),
              formulas);
  }
  EXPECT_EQ(failure_of([&] { save_csv(records, ',', true, source.string(), {source}); }),
            SOURCE_MESSAGE);
  EXPECT_EQ(read_file(source), "a\r\n");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"dangling", "in.csv"}));
}

TEST(SaveNew, RetriesInterruptedAndShortWrites) {
  TempDir dir;
  const fs::path target = dir / "out.csv";
  const std::string bytes = "0123456789abcdefghij";
  int calls_made = 0;
  const WriteCall interrupted_then_short = [&](int fd, const void* data, std::size_t size) {
    if (++calls_made % 2 == 1) {
      errno = EINTR;
      return ssize_t{-1};
    }
    return ::write(fd, data, std::min<std::size_t>(size, 3));
  };
  FileCalls calls = failing_calls(target, interrupted_then_short);
  save_new(target.string(), bytes, {}, calls);
  EXPECT_EQ(read_file(target), bytes);
  EXPECT_EQ(calls_made, 14);
}

// Runs `body` in a child process and returns its wait status; an exception ends the child with 99.
int wait_status_of(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == -1) return -1;
  if (child == 0) {
    try {
      _exit(body());
    } catch (...) {
      _exit(99);
    }
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return status;
}

// The current action of `signal`.
void (*action_of(int signal))(int) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler;
}

// The real thing: the file-size limit makes write(2) fail with EFBIG part way through. The
// kernel also sends SIGXFSZ, whose default action would end the process mid-write; save_new
// ignores it while it writes, whatever the caller's action, and restores that action afterwards.
TEST(SaveNew, DeletesTheFileWhenTheSystemRefusesToWrite) {
  TempDir dir;
  const fs::path target = dir / "big.csv";
  const Records records = incompressible_records();
  const std::function<void()> savers[] = {
      [&] { save_new(target.string(), std::string(100000, 'x')); },
      [&] { save_xlsx(records, target.string()); },
      [&] { save_csv(records, ',', true, target.string()); }};
  for (auto caller_action : {SIG_DFL, SIG_IGN}) {
    SCOPED_TRACE(caller_action == SIG_DFL ? "default action" : "ignored by the caller");
    const int status = wait_status_of([&] {
      std::signal(SIGXFSZ, caller_action);
      const rlimit limit{4096, 4096};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
      for (const auto& save : savers) {
        if (failure_of(save) != os_failure(EFBIG, target)) return 11;
        if (fs::exists(target)) return 12;
      }
      return action_of(SIGXFSZ) == caller_action ? 0 : 13;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10: no limit, 11: other failure, 12: file left behind, 13: action not restored";
    EXPECT_FALSE(fs::exists(target));
  }
}

// Every signal whose default action ends the process and that a handler can catch, those that
// end it with a core dump and the real-time ones included (signal(7)).
std::vector<int> ending_signals() {
  std::vector<int> signals = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGPIPE, SIGXCPU, SIGTRAP, SIGSYS,  SIGABRT,
                              SIGIO,     SIGPWR,  SIGSEGV, SIGBUS,  SIGFPE,  SIGILL};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  signals.insert(signals.end(), {SIGRTMIN, SIGRTMIN + 1, SIGRTMAX});
  return signals;
}

// A signal that ends the process while the file is being written (a write call sends it to the
// process itself after the first bytes are on disk) deletes the file first, unnamed or under its
// temporary name, and then ends the process as the signal would have. Signals the caller ignores
// stay ignored.
TEST(SaveNew, ASignalThatEndsTheProcessMidWriteDeletesTheFile) {
  TempDir dir;
  const fs::path target = dir / "out.xlsx";
  const std::string bytes(100000, 'b');
  struct Case {
    int signal;
    bool ignored;
  };
  std::vector<Case> cases;
  for (int signal : ending_signals()) cases.push_back({signal, false});
  cases.push_back({SIGHUP, true});
  cases.push_back({SIGUSR1, true});
  for (const Way& way : WAYS) {
    for (const Case c : cases) {
      SCOPED_TRACE(std::string(way.name) + ", " + strsignal(c.signal) +
                   (c.ignored ? ", ignored" : ""));
      const int status = wait_status_of([&] {
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        std::signal(c.signal, c.ignored ? SIG_IGN : SIG_DFL);
        int calls_made = 0;
        FileCalls calls = calls_of(way);
        calls.write = [&](int fd, const void* data, std::size_t size) {
          if (++calls_made == 2) kill(getpid(), c.signal);
          return ::write(fd, data, std::min<std::size_t>(size, 1000));
        };
        save_new(target.string(), bytes, {}, calls);
        if (read_file(target) != bytes) return 10;
        return action_of(c.signal) == (c.ignored ? SIG_IGN : SIG_DFL) ? 0 : 11;
      });
      if (c.ignored) {
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "10: file not complete, 11: action not restored";
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.xlsx"});
        fs::remove(target);
      } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
      }
    }
  }
}

// A signal from outside in the instant between the reservation of the name and the move onto it
// is held back until the file is whole under its name; it then ends the process as it would have.
TEST(SaveNew, ASignalWhileTheNameIsReservedWaitsForTheMove) {
  TempDir dir;
  const fs::path target = dir / "out.csv";
  const int status = wait_status_of([&] {
    FileCalls calls = calls_of(WAYS[3]);
    calls.reserve_name = [](const fs::path& name) {
      kill(getpid(), SIGTERM);
      return platform::reserve_name(name);
    };
    save_new(target.string(), "whole", {}, calls);
    return 10;
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.csv"});
  EXPECT_EQ(read_file(target), "whole");
}

// The calls of `calls` with SIGKILL, which nothing can catch, sent to the process itself just
// before its call number `kill_at` (counted from 1 over every call on the new file).
FileCalls killed_before_call(FileCalls calls, int kill_at) {
  auto counted = [kill_at, calls_made = std::make_shared<int>(0)] {
    if (++*calls_made == kill_at) kill(getpid(), SIGKILL);
  };
  auto wrap = [&counted](auto& call) {
    call = [counted, call](auto... args) {
      counted();
      return call(args...);
    };
  };
  wrap(calls.create_unnamed);
  wrap(calls.write);
  wrap(calls.sync);
  wrap(calls.link_unnamed);
  wrap(calls.close);
  wrap(calls.rename_new);
  wrap(calls.reserve_name);
  wrap(calls.move_into_reserved);
  wrap(calls.sync_folder);
  return calls;
}

// SIGKILL before each call of saves of a large file, from the first one to the flush of the
// folder after the name was given: each time the target is either absent or holds the whole
// file. An unnamed file leaves nothing else behind; a temporary name (where the file system has
// no unnamed files) can leave only its hidden file, never any other name; moved onto a reserved
// name (where the file system has no link), the killed process may also leave that name with the
// empty file it reserved, never with part of the content.
TEST(SaveNew, AKillBeforeAnyCallLeavesTheTargetAbsentOrComplete) {
  TempDir dir;
  const fs::path target = dir / "big.csv";
  std::string bytes(4 << 20, ' ');
  std::mt19937 generator(7);
  for (char& c : bytes) c = static_cast<char>('a' + generator() % 26);
  for (const Way& way : {WAYS[0], WAYS[1], WAYS[3]}) {  // the other refusal takes WAYS[1]'s way
    SCOPED_TRACE(way.name);
    const bool temporary = way.refusal != 0 || !has_unnamed_files(dir.path());
    int complete = 0, absent = 0, reserved = 0;
    for (int kill_at = 1;; ++kill_at) {
      SCOPED_TRACE("killed before call " + std::to_string(kill_at));
      ASSERT_LT(kill_at, 1000) << "never completed";
      const int status = wait_status_of([&] {
        save_new(target.string(), bytes, {}, killed_before_call(calls_of(way), kill_at));
        return 0;
      });
      bool named = false;
      for (const std::string& name : names_in(dir.path())) {
        if (name == "big.csv") {
          const std::string left = read_file(target);
          if (left.empty() && way.links_refused) {
            ++reserved;
          } else {
            ASSERT_EQ(left, bytes) << "an incomplete file under the target's name";
            named = true;
          }
          fs::remove(target);
        } else {
          ASSERT_TRUE(temporary && name.starts_with(".tessary-")) << name << " left behind";
          fs::remove(dir / name);
        }
      }
      if (WIFEXITED(status)) {  // past the last call
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(named) << "saved, but not under the target's name";
        break;
      }
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      (named ? complete : absent) += 1;
    }
    EXPECT_GT(absent, 3) << "too few calls before the end";
    EXPECT_GT(complete, 0) << "no call after the naming";
    EXPECT_LE(reserved, 1) << "the reserved name was empty for longer than the move";
  }
}

// The same holds for the whole of a streamed workbook's save, up to the reading back of its
// digest, the last step before the close.
TEST(SaveXlsx, ASignalWhileTheFileIsReadBackDeletesIt) {
  TempDir dir;
  const fs::path target = dir / "out.xlsx";
  const Records records = incompressible_records();
  const int status = wait_status_of([&] {
    FileCalls calls;
    calls.read_at = [](int fd, void* data, std::size_t size, std::uint64_t at) {
      kill(getpid(), SIGTERM);
      return ::pread(fd, data, size, static_cast<off_t>(at));
    };
    save_xlsx(records, target.string(), {}, calls);
    return 10;
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_FALSE(fs::exists(target));
}

// Before the file is created and after it is complete, the signals have their usual actions:
// a signal then neither deletes a file that save_new did not make nor the finished output.
TEST(SaveNew, LeavesTheSignalActionsAsTheyWere) {
  TempDir dir;
  const fs::path existing = dir.write("existing.csv", "kept");
  const fs::path target = dir / "out.csv";
  const int status = wait_status_of([&] {
    // As they were, not necessarily the default: a sanitizer handles the faults, and a program
    // started in the background of a shell without job control ignores SIGINT and SIGQUIT.
    std::vector<int> signals = ending_signals();
    signals.push_back(SIGXFSZ);
    std::vector<void (*)(int)> before;
    for (int signal : signals) before.push_back(action_of(signal));
    if (failure_of([&] { save_new(existing.string(), "x"); }) != os_failure(EEXIST, existing))
      return 10;
    save_new(target.string(), "done");
    for (std::size_t i = 0; i < signals.size(); ++i)
      if (action_of(signals[i]) != before[i]) return 11;
    signal(SIGTERM, SIG_DFL);
    kill(getpid(), SIGTERM);
    return 12;
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(read_file(existing), "kept");
  EXPECT_EQ(read_file(target), "done");
}

}  // namespace
}  // namespace tessary
