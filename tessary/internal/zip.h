// A ZIP archive writer: Deflate-compressed entries, streamed in chunks, into memory or into a new
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessary/internal/buffer.h"
#include "tessary/internal/new_file.h"

namespace tessary {

// The Deflate level the program writes with (0 to 3, the compressor's levels). Measured on the
// 72.6 MB worksheet of a realistic 10 MB file (CPU time, worksheet building included): level 0
// 86 ms for 11.82 MB, level 1 87 ms for 8.98 MB, level 2 93 ms for 8.93 MB, level 3 289 ms for
// 8.68 MB. Level 1 costs no more time than level 0 and the others buy little size.
inline constexpr int ZIP_LEVEL = 1;

// The output room the compressor is given at every call. Its output depends on that room as well
// as on its input (ISA-L ends and stores blocks differently when the room is short), so a room
// that never varies makes an archive the same byte for byte whichever output it is written to.
// On the generated 10 MB files, 64 KiB changed the workbook of four of five and 256 KiB or more
// gave what unbounded room gives; below 512 KiB, 2 MiB of random bytes added whole at level 3
// outgrew zip_bound.
inline constexpr std::size_t DEFLATE_ROOM = std::size_t{512} << 10;

// At most the size of an archive of `entries` entries whose names and contents add up to these
// byte counts, written at `level`: headers, central directory and end record included, for any
// content added whole (ZipWriter::add). Content given in chunks can come out a little larger,
// since the compressor may end a block at each chunk (2 MiB of random bytes in 4 KiB chunks at
// level 1: 651 bytes more); a BytesOutput then grows. Sizes a BytesOutput for content added whole
// so that it never has to grow.
std::size_t zip_bound(std::size_t entries, std::size_t name_bytes, std::size_t content_bytes,
                      int level = ZIP_LEVEL);

// Where a ZipWriter puts the archive: bytes appended at its end through room() and commit(), and
// header fields filled in afterwards through patch().
class ZipOutput {
 public:
  // The most room a writer asks for at once: the compressor's.
  static constexpr std::size_t MAX_ROOM = DEFLATE_ROOM;

  virtual ~ZipOutput() = default;
  // Writable memory for the archive's next bytes, at least `bytes` (at most MAX_ROOM) long; valid
  // until the next call.
  virtual std::span<char> room(std::size_t bytes) = 0;
  // Makes the first `bytes` bytes of the room last given part of the archive.
  virtual void commit(std::size_t bytes) = 0;
  // Writes `bytes` over bytes of the archive, from `offset` on.
  virtual void patch(std::uint64_t offset, std::string_view bytes) = 0;
  // The archive's size so far.
  virtual std::uint64_t size() const = 0;
};

// The archive in memory. `capacity` is reserved up front (zip_bound gives one that content added
// whole never exceeds); the buffer grows when it is too small, a big one without being copied
// (Bytes::grow).
class BytesOutput final : public ZipOutput {
 public:
  explicit BytesOutput(std::size_t capacity = 0) : bytes_(capacity) {}

  std::span<char> room(std::size_t bytes) override;
  void commit(std::size_t bytes) override { bytes_.resize(bytes_.size() + bytes); }
  void patch(std::uint64_t offset, std::string_view bytes) override;
  std::uint64_t size() const override { return bytes_.size(); }

  // The archive, with the unused end of its buffer given back; this output is spent afterwards.
  [[nodiscard]] Bytes take();

 private:
  Bytes bytes_;
};

// The buffer a NewFileOutput writes through: the file is written in chunks of 512 KiB to 1 MiB.
inline constexpr std::size_t NEW_FILE_BUFFER = 2 * DEFLATE_ROOM;

// The archive written to a new file as it comes, through a buffer of `buffer_size` bytes (at
// least MAX_ROOM): only that buffer is held. Patches of bytes still in the buffer are made there;
// those of bytes already in the file are kept and written by finish(), after the last byte
// (positioned writes come after the file's sequential ones, see NewFile::write_at).
class NewFileOutput final : public ZipOutput {
 public:
  explicit NewFileOutput(NewFile& file, std::size_t buffer_size = NEW_FILE_BUFFER);

  std::span<char> room(std::size_t bytes) override;
  void commit(std::size_t bytes) override { used_ += bytes; }
  void patch(std::uint64_t offset, std::string_view bytes) override;
  std::uint64_t size() const override { return flushed_ + used_; }

  // Writes the rest of the buffer, then the patches kept; the file then holds the archive.
  void finish();

 private:
  void flush();

  NewFile& file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t buffer_size_;
  std::size_t used_ = 0;
  std::uint64_t flushed_ = 0;
  std::vector<std::pair<std::uint64_t, std::string>> patches_;
};

// Writes a ZIP archive into a ZipOutput, one entry after another, in the order they are begun.
// Every entry is Deflate-compressed (method 8), stamped with the local date and time at which it
// is begun, and has no extra fields; there are no directory entries, no data descriptors and no
// ZIP64 records, so an entry, and the whole archive, must stay below 4 GiB (std::length_error
// otherwise). Each local header is written with a zero CRC and zero sizes, which are patched in
// when its entry ends. Entry names are stored as given and should be ASCII.
class ZipWriter {
 public:
  class Entry;

  // `out` must outlive the writer.
  explicit ZipWriter(ZipOutput& out, int level = ZIP_LEVEL);
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  ~ZipWriter();

  // Adds a whole entry `name` holding `content`.
  void add(std::string_view name, std::string_view content);

  // Begins entry `name`, whose content is then given in chunks through the returned Entry. The
  // Entry must be finished before another one is begun or the archive finished, and must not
  // outlive the writer.
  [[nodiscard]] Entry begin_entry(std::string_view name);

  // Writes the central directory and the end record, which complete the archive in the output.
  // The writer must not be used again.
  void finish();

 private:
  struct Record;
  struct Compressor;

  void write_local_header(const Record& record);
  void compress(std::string_view chunk, bool last);
  void end_entry();

  ZipOutput& out_;
  std::vector<Record> records_;
  std::unique_ptr<Compressor> compressor_;
  bool entry_open_ = false;
};

// The entry being written: its content in chunks of any size, then finish().
class ZipWriter::Entry {
 public:
  void write(std::string_view chunk);
  // Ends the content and completes the entry's header.
  void finish();

 private:
  friend class ZipWriter;
  explicit Entry(ZipWriter& writer) : writer_(&writer) {}
  ZipWriter* writer_;
};

}  // namespace tessary
