// The least work the program's jobs must do, as a program of its own, built with the program's
// flags and linked with its libraries, so that process start and library loading cost the same.
// Whole-process timings of the program are quoted as ratios to these.
//
//   floor FILE                 reads FILE whole into the program's own buffer, takes its SHA-256
//                              with the program's OpenSSL calls, validates it as UTF-8, and prints
//                              the digest and "valid" or "invalid": the floor of an inspection;
//   floor --read FILE          only reads FILE, in chunks of the workbook writer's size;
//   floor --deflate FILE --out OUT
//                              reads FILE in those chunks, compresses them with ISA-L at the
//                              program's level, with their CRC-32, takes the SHA-256 of the
//                              result and writes it to the new file OUT. Less --read of the same
//                              worksheet XML, this is the floor of a workbook export's own work;
//   floor --copy FILE --out OUT
//                              reads FILE in those chunks, copies each into a buffer of the CSV
//                              writer's size, reused, takes the SHA-256 of the copies as they come
//                              and writes them to the new file OUT. Less --read of the same CSV
//                              export, this is the floor of a CSV export's own work.
#include <fcntl.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "tessary/constants.h"
#include "tessary/csv_writer.h"
#include "tessary/internal/buffer.h"
#include "tessary/internal/xlsx_parts.h"
#include "tessary/internal/zip.h"
#include "tessary/read.h"
#include "tessary/sha256.h"
#include "tessary/utf8.h"

namespace {

// Well-formed UTF-8 (RFC 3629), 16 ASCII bytes at a time, one character at a time elsewhere.
bool valid_utf8(const unsigned char* p, const unsigned char* end) {
  constexpr std::uint64_t HIGH = 0x8080808080808080ULL;
  while (p < end) {
    if (end - p >= 16) {
      std::uint64_t a, b;
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + 8, 8);
      if (((a | b) & HIGH) == 0) {
        p += 16;
        continue;
      }
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    const std::ptrdiff_t left = end - p;
    auto cont = [&](int i) { return tessary::is_continuation_byte(static_cast<char>(p[i])); };
    if (c < 0xC2) return false;
    if (c < 0xE0) {
      if (left < 2 || !cont(1)) return false;
      p += 2;
    } else if (c < 0xF0) {
      const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
      if (left < 3 || p[1] < lo || p[1] > hi || !cont(2)) return false;
      p += 3;
    } else if (c < 0xF5) {
      const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
      if (left < 4 || p[1] < lo || p[1] > hi || !cont(2) || !cont(3)) return false;
      p += 4;
    } else {
      return false;
    }
  }
  return true;
}

// Hands the file at `path` to `use` in chunks of the workbook writer's size, read into one buffer
// (the program builds the worksheet chunk by chunk, so it is never held whole); returns its size.
template <class Use>
std::size_t read_chunks(const char* path, Use use) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open the input");
  std::vector<char> buffer(tessary::xlsx::WORKSHEET_CHUNK);
  std::size_t total = 0;
  for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) != 0; total += got) {
    if (got < 0) throw std::runtime_error("cannot read the input");
    use(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  ::close(fd);
  return total;
}

// Deflates the file (raw, as a ZIP entry holds it) at the program's level, with its CRC-32.
tessary::Bytes deflate(const char* path, std::uint32_t& crc) {
  struct stat info {};
  if (::stat(path, &info) != 0) throw std::runtime_error("cannot open the input");
  const auto size = static_cast<std::size_t>(info.st_size);
  tessary::Bytes out(size + size / 8 + 65536);
  std::vector<std::uint8_t> level_buf(ISAL_DEF_LVL1_DEFAULT);
  isal_zstream s{};
  isal_deflate_init(&s);
  s.level = tessary::ZIP_LEVEL;
  s.level_buf = level_buf.data();
  s.level_buf_size = static_cast<std::uint32_t>(level_buf.size());
  s.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  s.avail_out = static_cast<std::uint32_t>(out.capacity());
  crc = 0;
  auto compress = [&](std::string_view chunk, bool last) {
    auto* p = reinterpret_cast<std::uint8_t*>(const_cast<char*>(chunk.data()));
    crc = crc32_gzip_refl(crc, p, chunk.size());
    s.next_in = p;
    s.avail_in = static_cast<std::uint32_t>(chunk.size());
    s.end_of_stream = last;
    if (isal_deflate(&s) != COMP_OK || s.avail_in != 0) throw std::runtime_error("deflate failed");
  };
  read_chunks(path, [&](std::string_view chunk) { compress(chunk, false); });
  compress({}, true);
  out.resize(out.capacity() - s.avail_out);
  return out;
}

int create_new(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create the output");
  return fd;
}

void write_all(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0) throw std::runtime_error("cannot write the output");
    done += static_cast<std::size_t>(put);
  }
}

void close_new(int fd) {
  if (::close(fd) != 0) throw std::runtime_error("cannot write the output");
}

void write_new(const char* path, std::string_view bytes) {
  const int fd = create_new(path);
  write_all(fd, bytes);
  close_new(fd);
}

// Copies the file at `path` chunk by chunk through one buffer into the new file `out`, with the
// SHA-256 of the copy; returns the digest.
std::string copy_new(const char* path, const char* out) {
  const int fd = create_new(out);
  tessary::Bytes buffer(tessary::CSV_CHUNK);
  tessary::Sha256 digest;
  auto flush = [&] {
    digest.update(buffer.view());
    write_all(fd, buffer.view());
    buffer.resize(0);
  };
  read_chunks(path, [&](std::string_view chunk) {
    if (buffer.capacity() - buffer.size() < chunk.size()) flush();
    buffer.append(chunk);
  });
  flush();
  close_new(fd);
  return digest.hex();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  const bool read_only = argc == 3 && mode == "--read";
  const bool with_out = argc == 5 && std::string_view(argv[3]) == "--out";
  const bool deflating = with_out && mode == "--deflate";
  const bool copying = with_out && mode == "--copy";
  if (argc != 2 && !read_only && !deflating && !copying) {
    std::fprintf(stderr,
                 "usage: floor FILE | floor --read FILE | floor --deflate FILE --out OUT | "
                 "floor --copy FILE --out OUT\n");
    return 2;
  }
  try {
    if (read_only) {
      std::printf("%zu\n", read_chunks(argv[2], [](std::string_view) {}));
    } else if (copying) {
      std::printf("%s\n", copy_new(argv[2], argv[4]).c_str());
    } else if (deflating) {
      std::uint32_t crc = 0;
      const tessary::Bytes packed = deflate(argv[2], crc);
      const std::string digest = tessary::sha256_hex(packed.view());
      write_new(argv[4], packed.view());
      std::printf("%s %08x %zu\n", digest.c_str(), crc, packed.size());
    } else {
      const tessary::Bytes bytes = tessary::read_bounded(argv[1], tessary::MAX_BYTES + 1);
      if (bytes.size() > tessary::MAX_BYTES) throw std::runtime_error("file too large");
      const std::string digest = tessary::sha256_hex(bytes.view());
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
      std::printf("%s %s\n", digest.c_str(), valid_utf8(p, p + bytes.size()) ? "valid" : "invalid");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "floor: %s\n", e.what());
    return 2;
  }
  return 0;
}
