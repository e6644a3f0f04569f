/*
 * Tests the ZIP writer by writing archives into memory or into new files and reading them back
 * with the test unzip helper, the system unzip tool and zlib's crc32. Shared inputs come from
 * contents(): an empty, a one-byte, a text, a compressible and an incompressible entry, run at
 * each level from 0 to 3. The checks cover entry order and header fields, the zip_bound size
 * limit, streamed chunked entries, growth from a tiny buffer, file output identical to memory
 * apart from time stamps, DOS date stamps, and refusal of misuse. Output is taken only after
 * finish().
 */
#include "tessary/internal/zip.h"

#include <sys/wait.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/unzip.h"
#include "tessary/sha256.h"

namespace tessary {
namespace {

using testing::TempDir;
using testing::unzip;
using testing::UnzippedEntry;

// mt19937 is deterministic, so the same seed always gives the same bytes. Keeping the low 8 bits
// of each draw makes data that deflate cannot shrink.
std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

// Rows are numbered from 1 and carry the value r * 7919 (row 1 holds "value 7919", row 2 "value
// 15838"), so the text repeats in shape but never exactly.
std::string repetitive_xml(std::size_t rows) {
  std::string xml;
  for (std::size_t r = 1; r <= rows; ++r)
    xml += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
           "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">value " + std::to_string(r * 7919) +
           "</t></is></c></row>";
  return xml;
}

struct Content {
  const char* label;
  std::string bytes;
};

// The function-local static is built on the first call only. 2 << 20 is 2097152 bytes.
const std::vector<Content>& contents() {
  static const std::vector<Content> cases = {{"empty", ""},
                                             {"one byte", "x"},
                                             {"text", "<Types xmlns=\"urn:x\"/>"},
                                             {"compressible 1 MB", repetitive_xml(12000)},
                                             {"incompressible 2 MB", random_bytes(2 << 20, 7)}};
  return cases;
}

// `command -v` exits 0 only when unzip is found on PATH.
bool have_unzip() { return std::system("command -v unzip >/dev/null 2>&1") == 0; }

// Gives the command's exit code, or -1 when it did not exit normally, for example when it was
// killed by a signal.
int run(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The parameter is the compression level passed to ZipWriter.
class ZipLevel : public ::testing::TestWithParam<int> {};

TEST_P(ZipLevel, EntriesInflateToTheirContentInOrder) {
  const auto& cases = contents();
  BytesOutput out;
  ZipWriter zip(out, GetParam());
  for (const Content& c : cases) zip.add(c.label, c.bytes);
  zip.finish();
  Bytes archive = out.take();

  std::vector<UnzippedEntry> entries;
  ASSERT_NO_THROW(entries = unzip(archive.view()));
  ASSERT_EQ(entries.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    EXPECT_EQ(entries[i].name, cases[i].label);
    EXPECT_EQ(entries[i].content, cases[i].bytes);
    // Method 8 (deflate) is expected even at level 0 and for the empty entry. A flags value of 0
    // means no general-purpose bits are set, so no data descriptor follows the data.
    EXPECT_EQ(entries[i].method, 8);
    EXPECT_EQ(entries[i].version_needed, 20);
    EXPECT_EQ(entries[i].flags, 0);
  }
}

TEST_P(ZipLevel, BoundHoldsForIncompressibleAndRepetitiveContent) {
  for (const Content& c : contents()) {
    SCOPED_TRACE(c.label);
    std::string name = "data.bin";
    BytesOutput out;
    ZipWriter zip(out, GetParam());
    zip.add(name, c.bytes);
    zip.finish();
    // The whole archive for this single entry must fit in the bound computed from its name length
    // and content size at this level.
    EXPECT_LE(out.size(), zip_bound(1, name.size(), c.bytes.size(), GetParam()));
  }
}

INSTANTIATE_TEST_SUITE_P(AllLevels, ZipLevel, ::testing::Values(0, 1, 2, 3));

TEST(ZipWriter, StreamedChunksMatchTheWholeContent) {
  const std::string content = repetitive_xml(5000) + random_bytes(300000, 3) + repetitive_xml(50);
  // Irregular chunks, empty ones included, crossing every internal buffer boundary.
  const std::size_t sizes[] = {1, 0, 7, 65536, 0, 3, 262144, 100000, 1, 31, 4096};
  // Capacity is reserved up front from zip_bound, so this test runs without the growth path that
  // OutputGrowsFromATinyCapacity covers.
  BytesOutput out(zip_bound(2, 8, 2 * content.size()));
  ZipWriter zip(out);
  zip.add("whole", content);
  ZipWriter::Entry entry = zip.begin_entry("chunked");
  std::size_t at = 0;
  for (std::size_t i = 0; at < content.size(); ++i) {
    // Sizes repeat cyclically: 1, then 0, then 7, and so on. The last chunk is clipped to what
    // remains.
    std::size_t n = std::min(sizes[i % std::size(sizes)], content.size() - at);
    entry.write(std::string_view(content).substr(at, n));
    at += n;
  }
  entry.finish();
  zip.finish();
  auto entries = unzip(out.take().view());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].content, content);
  // The streamed entry must carry the same CRC as the whole one, and that CRC must match zlib's
  // crc32 started from 0.
  EXPECT_EQ(entries[1].crc, entries[0].crc);
  EXPECT_EQ(entries[0].crc, crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                                  static_cast<uInt>(content.size())));
}

TEST(ZipWriter, OutputGrowsFromATinyCapacity) {
  const std::string big = random_bytes(3 << 20, 11);
  // A 16-byte start is far below the 3 MiB entry, so the output must grow many times.
  BytesOutput out(16);
  ZipWriter zip(out);
  zip.add("a", "first");
  zip.add("b", big);
  zip.add("c", repetitive_xml(1000));
  zip.finish();
  auto entries = unzip(out.take().view());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].content, "first");
  EXPECT_EQ(entries[1].content, big);
  EXPECT_EQ(entries[2].content, repetitive_xml(1000));
}

// Where two archives first differ, for a failure message that does not print megabytes.
::testing::AssertionResult same_bytes(std::string_view a, std::string_view b) {
  if (a == b) return ::testing::AssertionSuccess();
  // The four-iterator mismatch stops at the shorter end. If one archive is a prefix of the other,
  // at equals the shorter size.
  const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
  return ::testing::AssertionFailure()
         << "sizes " << a.size() << " and " << b.size() << ", first difference at byte " << at;
}

// The same entries written into memory and into a new file, through buffers from the smallest
// to the default: headers, names and compressed data cross the buffer's ends at many places, and
// headers are patched both while in the buffer and after they were written to the file.
TEST(NewFileOutput, WritesTheArchiveThatMemoryHolds) {
  std::vector<Content> cases = contents();
  // Adds an empty name here, and later a 65535-byte name, the largest a 16-bit length field holds.
  cases.push_back({"", "x"});
  cases.push_back({"after the empty name", random_bytes(100000, 9)});
  const std::string long_name(0xffff, 'n');
  auto write_all = [&](ZipOutput& out) {
    ZipWriter zip(out);
    for (const Content& c : cases) zip.add(c.label, c.bytes);
    zip.add(long_name, "last");
    zip.finish();
  };
  BytesOutput memory;
  write_all(memory);
  // Time stamps are stripped because the file runs happen later and may fall into a different
  // two-second DOS tick.
  const std::string in_memory = testing::without_time_stamps(std::string(memory.take().view()));

  TempDir dir;
  for (std::size_t buffer : {ZipOutput::MAX_ROOM, ZipOutput::MAX_ROOM + 100000, NEW_FILE_BUFFER}) {
    SCOPED_TRACE(buffer);
    const auto path = dir / ("archive" + std::to_string(buffer) + ".zip");
    const FileCalls calls;
    std::string digest;
    {
      NewFile file(path, calls);
      NewFileOutput out(file, buffer);
      write_all(out);
      out.finish();
      EXPECT_EQ(file.size(), out.size());
      digest = file.sha256_hex();
      file.complete();
    }
    const std::string written = testing::read_file(path);
    ASSERT_NO_THROW(unzip(written));
    EXPECT_TRUE(same_bytes(testing::without_time_stamps(written), in_memory));
    // The digest NewFile computed while writing must equal the SHA-256 of the bytes actually
    // stored.
    EXPECT_EQ(digest, sha256_hex(written));
  }
}

TEST(ZipWriter, EmptyArchiveIsAnEndRecordOnly) {
  BytesOutput out;
  ZipWriter(out).finish();
  Bytes archive = out.take();
  // 22 bytes is the end-of-central-directory record with no comment and no entries.
  EXPECT_EQ(archive.size(), 22u);
  EXPECT_TRUE(unzip(archive.view()).empty());
}

TEST(ZipWriter, EntriesAreStampedWithTheLocalTimeOfWriting) {
  // The two reads bracket the writing, so every stamp must fall between them.
  std::time_t before = std::time(nullptr);
  BytesOutput out;
  ZipWriter zip(out);
  zip.add("a.xml", "<a/>");
  zip.add("b.xml", "<b/>");
  zip.finish();
  Bytes archive = out.take();
  std::time_t after = std::time(nullptr);

  std::tm low{}, high{};
  localtime_r(&before, &low);
  localtime_r(&after, &high);
  for (const UnzippedEntry& e : unzip(archive.view())) {
    SCOPED_TRACE(e.name);
    testing::DosDate date = testing::dos_date(e.dos_date);
    testing::DosDate first{low.tm_year + 1900, low.tm_mon + 1, low.tm_mday};
    testing::DosDate last{high.tm_year + 1900, high.tm_mon + 1, high.tm_mday};
    EXPECT_TRUE(date == first || date == last) << date.year << "-" << date.month << "-" << date.day;
    // The time of day is compared only when both bounds fall on the same day. Across midnight, the
    // ordering of times would not hold.
    if (first == last) {
      int seconds =
          (e.dos_time >> 11) * 3600 + ((e.dos_time >> 5) & 0x3f) * 60 + (e.dos_time & 0x1f) * 2;
      // The lower bound is rounded down to even seconds, matching DOS two-second resolution. For
      // example, 10:00:01 gives 36001 / 2 * 2 = 36000.
      int from = (low.tm_hour * 3600 + low.tm_min * 60 + low.tm_sec) / 2 * 2;
      int to = high.tm_hour * 3600 + high.tm_min * 60 + high.tm_sec;
      EXPECT_GE(seconds, from);
      EXPECT_LE(seconds, to);
    }
  }
}

TEST(ZipWriter, SystemUnzipAcceptsAndExtractsTheArchive) {
  if (!have_unzip()) GTEST_SKIP() << "no unzip tool";
  const std::string big = repetitive_xml(20000);
  BytesOutput archive;
  ZipWriter zip(archive);
  zip.add("[Content_Types].xml", "<Types/>");
  zip.add("dir/big.xml", big);
  zip.add("random.bin", random_bytes(100000, 5));
  zip.finish();
  TempDir dir;
  auto path = dir.write("archive.zip", archive.take().view());

  // The -t option tests every entry's data and CRC without extracting, and -q keeps the tool
  // quiet.
  EXPECT_EQ(run("unzip -tq '" + path.string() + "' >/dev/null 2>&1"), 0);
  auto out = dir / "big.xml";
  // The -p option extracts the one entry to stdout, which the shell redirects into the file.
  ASSERT_EQ(run("unzip -p '" + path.string() + "' dir/big.xml > '" + out.string() + "'"), 0);
  EXPECT_EQ(testing::read_file(out), big);
}

TEST(ZipWriter, MisuseIsRefused) {
  {
    BytesOutput out;
    ZipWriter zip(out);
    // This entry stays open, so the next begin_entry and finish must both throw.
    [[maybe_unused]] ZipWriter::Entry entry = zip.begin_entry("open");
    try {
      (void)zip.begin_entry("second");
      FAIL() << "no exception";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "ZIP entry begun before the previous one was finished");
    }
    try {
      zip.finish();
      FAIL() << "no exception";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "ZIP archive finished before its last entry");
    }
  }
  try {
    BytesOutput out;
    // Level 4 is outside the accepted range 0 to 3, so the constructor itself throws.
    ZipWriter zip(out, 4);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "ZIP level must be 0 to 3");
  }
}

}  // namespace
}  // namespace tessary
