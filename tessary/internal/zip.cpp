// Each entry's local header is written with a zero CRC and zero sizes when the entry begins and
// patched when it ends, in memory or in the new file, so no data descriptor is needed. The
// compressor writes straight into the output's room: the archive's buffer, which grows as needed
// (a big one without being copied), or the new file's bounded buffer, written out when full.
#include "tessary/internal/zip.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tessary {
namespace {

constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::size_t LOCAL_HEADER = 30;
constexpr std::size_t CENTRAL_HEADER = 46;
constexpr std::size_t END_RECORD = 22;
constexpr std::uint16_t VERSION = 20;  // 2.0, Deflate; "made by" MS-DOS, so no file attributes
constexpr std::uint16_t DEFLATE = 8;
constexpr std::uint64_t MAX_SIZE = std::numeric_limits<std::uint32_t>::max();
static_assert(ZipOutput::MAX_ROOM >= CENTRAL_HEADER + 0xffff && ZipOutput::MAX_ROOM <= MAX_SIZE);

char* put16(char* p, std::uint16_t v) {
  p[0] = static_cast<char>(v & 0xff);
  p[1] = static_cast<char>(v >> 8);
  return p + 2;
}

char* put32(char* p, std::uint32_t v) {
  p = put16(p, static_cast<std::uint16_t>(v & 0xffff));
  return put16(p, static_cast<std::uint16_t>(v >> 16));
}

std::uint32_t checked32(std::uint64_t v) {
  if (v > MAX_SIZE) throw std::length_error("ZIP archive larger than 4 GiB");
  return static_cast<std::uint32_t>(v);
}

// MS-DOS time and date of the local time now; 1980-01-01 00:00 before 1980.
std::pair<std::uint16_t, std::uint16_t> dos_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr || local.tm_year < 80) return {0, (1 << 5) | 1};
  int year = std::min(local.tm_year - 80, 127);
  int second = std::min(local.tm_sec, 59);
  auto time =
      static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2));
  auto date = static_cast<std::uint16_t>((year << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  return {time, date};
}

std::size_t level_buffer_size(int level) {
  switch (level) {
    case 0:
      return ISAL_DEF_LVL0_DEFAULT;
    case 1:
      return ISAL_DEF_LVL1_DEFAULT;
    case 2:
      return ISAL_DEF_LVL2_DEFAULT;
    case 3:
      return ISAL_DEF_LVL3_DEFAULT;
    default:
      throw std::invalid_argument("ZIP level must be 0 to 3");
  }
}

// Levels 1 to 3 fall back to stored blocks on incompressible input: 5 bytes per block of at most
// 65,535 bytes. Level 0 does not (random bytes grow by about a quarter), but a Huffman code takes
// at most 15 bits, which leaves room for its block headers. The slack covers the final block and
// bit padding.
std::size_t deflate_bound(std::size_t bytes, int level) {
  if (level == 0) return 2 * bytes + 1024;
  return bytes + 5 * (bytes / 16383 + 1) + 64;
}

}  // namespace

struct ZipWriter::Record {
  std::string name;
  std::uint64_t offset = 0;
  std::uint64_t data_start = 0;
  std::uint64_t compressed = 0;
  std::uint64_t uncompressed = 0;
  std::uint32_t crc = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};

struct ZipWriter::Compressor {
  isal_zstream stream{};
  int level = 0;
  std::size_t level_buf_size = 0;
  std::unique_ptr<std::uint8_t[]> level_buf;
};

std::size_t zip_bound(std::size_t entries, std::size_t name_bytes, std::size_t content_bytes,
                      int level) {
  return entries * (LOCAL_HEADER + CENTRAL_HEADER + deflate_bound(0, level)) + 2 * name_bytes +
         deflate_bound(content_bytes, level) + END_RECORD;
}

std::span<char> BytesOutput::room(std::size_t bytes) {
  if (bytes_.capacity() - bytes_.size() < bytes)
    bytes_.grow(std::max({bytes_.capacity() * 2, bytes_.size() + bytes, std::size_t{4096}}));
  return {bytes_.data() + bytes_.size(), bytes_.capacity() - bytes_.size()};
}

void BytesOutput::patch(std::uint64_t offset, std::string_view bytes) {
  std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
}

Bytes BytesOutput::take() {
  bytes_.shrink_to_fit();
  return std::move(bytes_);
}

NewFileOutput::NewFileOutput(NewFile& file, std::size_t buffer_size)
    : file_(file),
      buffer_(std::make_unique_for_overwrite<char[]>(std::max(buffer_size, MAX_ROOM))),
      buffer_size_(std::max(buffer_size, MAX_ROOM)) {}

std::span<char> NewFileOutput::room(std::size_t bytes) {
  if (bytes > buffer_size_) throw std::logic_error("ZIP output room larger than its buffer");
  if (buffer_size_ - used_ < bytes) flush();
  return {buffer_.get() + used_, buffer_size_ - used_};
}

void NewFileOutput::patch(std::uint64_t offset, std::string_view bytes) {
  if (offset >= flushed_)
    std::memcpy(buffer_.get() + (offset - flushed_), bytes.data(), bytes.size());
  else
    patches_.emplace_back(offset, bytes);
}

void NewFileOutput::flush() {
  file_.write_all({buffer_.get(), used_});
  flushed_ += used_;
  used_ = 0;
}

void NewFileOutput::finish() {
  flush();
  for (const auto& [offset, bytes] : patches_) file_.write_at(offset, bytes);
  patches_.clear();
}

ZipWriter::ZipWriter(ZipOutput& out, int level)
    : out_(out), compressor_(std::make_unique<Compressor>()) {
  compressor_->level = level;
  compressor_->level_buf_size = level_buffer_size(level);
  // Not cleared: the compressor resets its tables at the start of every stream.
  if (compressor_->level_buf_size != 0)
    compressor_->level_buf =
        std::make_unique_for_overwrite<std::uint8_t[]>(compressor_->level_buf_size);
}

ZipWriter::~ZipWriter() = default;

void ZipWriter::write_local_header(const Record& record) {
  const std::size_t size = LOCAL_HEADER + record.name.size();
  char* p = out_.room(size).data();
  p = put32(p, LOCAL_SIGNATURE);
  p = put16(p, VERSION);
  p = put16(p, 0);  // flags
  p = put16(p, DEFLATE);
  p = put16(p, record.time);
  p = put16(p, record.date);
  p = put32(p, 0);  // CRC-32, compressed and uncompressed sizes: patched by end_entry
  p = put32(p, 0);
  p = put32(p, 0);
  p = put16(p, static_cast<std::uint16_t>(record.name.size()));
  p = put16(p, 0);  // extra field length
  std::memcpy(p, record.name.data(), record.name.size());
  out_.commit(size);
}

ZipWriter::Entry ZipWriter::begin_entry(std::string_view name) {
  if (entry_open_) throw std::logic_error("ZIP entry begun before the previous one was finished");
  if (name.size() > 0xffff || records_.size() >= 0xffff)
    throw std::length_error("ZIP entry name or count too large");
  Record& record = records_.emplace_back();
  record.name = name;
  record.offset = out_.size();
  std::tie(record.time, record.date) = dos_now();
  write_local_header(record);
  record.data_start = out_.size();

  isal_zstream& s = compressor_->stream;
  isal_deflate_init(&s);
  s.level = static_cast<std::uint32_t>(compressor_->level);
  s.level_buf = compressor_->level_buf.get();
  s.level_buf_size = static_cast<std::uint32_t>(compressor_->level_buf_size);
  s.end_of_stream = 0;
  s.flush = NO_FLUSH;
  entry_open_ = true;
  return Entry(*this);
}

void ZipWriter::compress(std::string_view chunk, bool last) {
  Record& record = records_.back();
  record.crc = crc32_gzip_refl(record.crc, reinterpret_cast<const unsigned char*>(chunk.data()),
                               chunk.size());
  record.uncompressed += chunk.size();
  checked32(record.uncompressed);

  isal_zstream& s = compressor_->stream;
  s.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(chunk.data()));
  s.avail_in = static_cast<std::uint32_t>(chunk.size());
  s.end_of_stream = last ? 1 : 0;
  for (;;) {
    s.next_out = reinterpret_cast<std::uint8_t*>(out_.room(DEFLATE_ROOM).data());
    s.avail_out = static_cast<std::uint32_t>(DEFLATE_ROOM);
    int status = isal_deflate(&s);
    out_.commit(DEFLATE_ROOM - s.avail_out);
    if (status != COMP_OK) throw std::logic_error("Deflate rejected its settings");
    if (last ? s.internal_state.state == ZSTATE_END : s.avail_in == 0) break;
  }
}

void ZipWriter::Entry::write(std::string_view chunk) {
  // The compressor counts input in 32 bits: feed it pieces well below that.
  constexpr std::size_t PIECE = std::size_t{1} << 30;
  while (chunk.size() > PIECE) {
    writer_->compress(chunk.substr(0, PIECE), false);
    chunk.remove_prefix(PIECE);
  }
  if (!chunk.empty()) writer_->compress(chunk, false);
}

void ZipWriter::Entry::finish() { writer_->end_entry(); }

void ZipWriter::end_entry() {
  compress({}, true);
  Record& record = records_.back();
  record.compressed = out_.size() - record.data_start;
  char fields[12];
  char* p = put32(fields, record.crc);
  p = put32(p, checked32(record.compressed));
  put32(p, checked32(record.uncompressed));
  out_.patch(record.offset + 14, {fields, sizeof fields});
  entry_open_ = false;
}

void ZipWriter::add(std::string_view name, std::string_view content) {
  Entry entry = begin_entry(name);
  entry.write(content);
  entry.finish();
}

void ZipWriter::finish() {
  if (entry_open_) throw std::logic_error("ZIP archive finished before its last entry");
  const std::uint64_t directory_offset = out_.size();
  for (const Record& record : records_) {
    const std::size_t size = CENTRAL_HEADER + record.name.size();
    char* p = out_.room(size).data();
    p = put32(p, CENTRAL_SIGNATURE);
    p = put16(p, VERSION);  // made by
    p = put16(p, VERSION);  // needed to extract
    p = put16(p, 0);        // flags
    p = put16(p, DEFLATE);
    p = put16(p, record.time);
    p = put16(p, record.date);
    p = put32(p, record.crc);
    p = put32(p, checked32(record.compressed));
    p = put32(p, checked32(record.uncompressed));
    p = put16(p, static_cast<std::uint16_t>(record.name.size()));
    p = put16(p, 0);  // extra field length
    p = put16(p, 0);  // comment length
    p = put16(p, 0);  // disk number
    p = put16(p, 0);  // internal attributes
    p = put32(p, 0);  // external attributes
    p = put32(p, checked32(record.offset));
    std::memcpy(p, record.name.data(), record.name.size());
    out_.commit(size);
  }
  const std::uint64_t directory_size = out_.size() - directory_offset;
  const auto count = static_cast<std::uint16_t>(records_.size());
  char* p = out_.room(END_RECORD).data();
  p = put32(p, END_SIGNATURE);
  p = put16(p, 0);  // this disk
  p = put16(p, 0);  // disk of the central directory
  p = put16(p, count);
  p = put16(p, count);
  p = put32(p, checked32(directory_size));
  p = put32(p, checked32(directory_offset));
  put16(p, 0);  // comment length
  out_.commit(END_RECORD);
  checked32(out_.size());
  records_.clear();
}

}  // namespace tessary
