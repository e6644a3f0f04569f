// A strict ZIP reader for tests: it reads an archive the way the writer is meant to lay it out and
// fails on anything else, with zlib's raw inflate and CRC-32 as the independent oracle.
//
// It starts from the end record (which must close the archive, with no comment), walks the
// central directory, and checks every local header against its central record: same version,
// flags, method, time stamp, CRC and sizes, no extra fields, no gaps between entries. Each
// entry's data must inflate to exactly its stated size, using exactly its compressed bytes, with
// the stated CRC-32.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::testing {

struct UnzippedEntry {
  std::string name;
  std::string content;
  std::uint16_t version_needed = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressed_size = 0;
};

namespace unzip_detail {

inline std::uint32_t get(std::string_view bytes, std::size_t at, int width) {
  if (at + static_cast<std::size_t>(width) > bytes.size())
    throw std::runtime_error("read past the end at " + std::to_string(at));
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}
inline std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(get(b, at, 2));
}
inline std::uint32_t u32(std::string_view b, std::size_t at) { return get(b, at, 4); }

inline void expect(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

inline std::string inflate_raw(std::string_view data, std::size_t size, const std::string& name) {
  std::string out(size + 1, '\0');  // one spare byte: more output than stated is an error
  z_stream z{};
  expect(inflateInit2(&z, -15) == Z_OK, "inflateInit2 failed");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int status = inflate(&z, Z_FINISH);
  std::size_t produced = z.total_out;
  std::size_t left_in = z.avail_in;
  inflateEnd(&z);
  expect(status == Z_STREAM_END, name + ": Deflate stream incomplete or invalid");
  expect(left_in == 0, name + ": compressed size larger than the Deflate stream");
  expect(produced == size, name + ": inflated to " + std::to_string(produced) + " bytes, stated " +
                               std::to_string(size));
  out.resize(size);
  return out;
}

}  // namespace unzip_detail

// The entries of `archive` in central-directory order; std::runtime_error on any fault.
inline std::vector<UnzippedEntry> unzip(std::string_view archive) {
  using namespace unzip_detail;
  expect(archive.size() >= 22, "too short for an end record");
  const std::size_t end = archive.size() - 22;
  expect(u32(archive, end) == 0x06054b50, "no end record at the end");
  expect(u16(archive, end + 4) == 0 && u16(archive, end + 6) == 0, "multi-disk archive");
  const std::uint16_t count = u16(archive, end + 8);
  expect(u16(archive, end + 10) == count, "entry counts differ");
  const std::uint32_t directory_size = u32(archive, end + 12);
  const std::uint32_t directory_offset = u32(archive, end + 16);
  expect(u16(archive, end + 20) == 0, "archive comment");
  expect(std::size_t{directory_offset} + directory_size == end,
         "central directory does not end at the end record");

  std::vector<UnzippedEntry> entries;
  std::size_t at = directory_offset;
  std::size_t next_local = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    expect(u32(archive, at) == 0x02014b50, "bad central header " + std::to_string(i));
    UnzippedEntry e;
    e.version_needed = u16(archive, at + 6);
    e.flags = u16(archive, at + 8);
    e.method = u16(archive, at + 10);
    e.dos_time = u16(archive, at + 12);
    e.dos_date = u16(archive, at + 14);
    e.crc = u32(archive, at + 16);
    e.compressed_size = u32(archive, at + 20);
    const std::uint32_t size = u32(archive, at + 24);
    const std::uint16_t name_length = u16(archive, at + 28);
    const std::uint16_t extra_length = u16(archive, at + 30);
    const std::uint16_t comment_length = u16(archive, at + 32);
    expect(u16(archive, at + 34) == 0, "disk number");
    const std::uint32_t local = u32(archive, at + 42);
    expect(at + 46 + name_length <= end, "central name past the directory");
    e.name = std::string(archive.substr(at + 46, name_length));
    expect(extra_length == 0 && comment_length == 0, e.name + ": central extra field or comment");
    at += 46u + name_length;

    expect(local == next_local, e.name + ": local header not right after the previous entry");
    expect(u32(archive, local) == 0x04034b50, e.name + ": bad local header signature");
    expect(u16(archive, local + 4) == e.version_needed, e.name + ": local version differs");
    expect(u16(archive, local + 6) == e.flags, e.name + ": local flags differ");
    expect((e.flags & 0x08) == 0, e.name + ": data descriptor flag set");
    expect(u16(archive, local + 8) == e.method, e.name + ": local method differs");
    expect(u16(archive, local + 10) == e.dos_time, e.name + ": local time differs");
    expect(u16(archive, local + 12) == e.dos_date, e.name + ": local date differs");
    expect(u32(archive, local + 14) == e.crc, e.name + ": local CRC differs");
    expect(u32(archive, local + 18) == e.compressed_size, e.name + ": local compressed size");
    expect(u32(archive, local + 22) == size, e.name + ": local size differs");
    expect(u16(archive, local + 26) == name_length &&
               archive.substr(local + 30, name_length) == e.name,
           e.name + ": local name differs");
    expect(u16(archive, local + 28) == 0, e.name + ": local extra field");
    const std::size_t data = local + 30u + name_length;
    expect(data + e.compressed_size <= directory_offset, e.name + ": data past the directory");
    next_local = data + e.compressed_size;

    expect(e.method == 8, e.name + ": not Deflate");
    e.content = inflate_raw(archive.substr(data, e.compressed_size), size, e.name);
    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(e.content.data()),
                            static_cast<uInt>(e.content.size()));
    expect(crc == e.crc, e.name + ": CRC-32 differs from the content's");
    entries.push_back(std::move(e));
  }
  expect(at == end, "central directory larger than its entries");
  expect(next_local == directory_offset, "bytes between the last entry and the directory");
  return entries;
}

// `archive` with the time and date of every entry, in its local and its central header, set to
// zero, so that archives written at different times compare equal byte for byte when all else
// is. The archive must be one unzip accepts.
inline std::string without_time_stamps(std::string archive) {
  using namespace unzip_detail;
  const std::size_t end = archive.size() - 22;
  std::size_t at = u32(archive, end + 16);
  for (std::uint16_t i = 0, count = u16(archive, end + 8); i < count; ++i) {
    const std::size_t local = u32(archive, at + 42);
    archive.replace(at + 12, 4, 4, '\0');
    archive.replace(local + 10, 4, 4, '\0');
    at += 46u + u16(archive, at + 28);
  }
  return archive;
}

// The year, month and day of an MS-DOS date.
struct DosDate {
  int year, month, day;
  friend bool operator==(const DosDate&, const DosDate&) = default;
};
inline DosDate dos_date(std::uint16_t date) {
  return {1980 + (date >> 9), (date >> 5) & 0x0f, date & 0x1f};
}

}  // namespace tessary::testing
