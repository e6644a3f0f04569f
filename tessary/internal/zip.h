// An in-memory ZIP archive writer: Deflate-compressed entries, streamed in chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tessary/internal/buffer.h"

namespace tessary {

// The Deflate level the program writes with (0 to 3, the compressor's levels). Measured on the
// 72.6 MB worksheet of a realistic 10 MB file (CPU time, worksheet building included): level 0
// 86 ms for 11.82 MB, level 1 87 ms for 8.98 MB, level 2 93 ms for 8.93 MB, level 3 289 ms for
// 8.68 MB. Level 1 costs no more time than level 0 and the others buy little size.
inline constexpr int ZIP_LEVEL = 1;

// At most the size of an archive of `entries` entries whose names and contents add up to these
// byte counts, written at `level`: headers, central directory and end record included, for any
// content. Sizes a writer so that it never has to move its output.
std::size_t zip_bound(std::size_t entries, std::size_t name_bytes, std::size_t content_bytes,
                      int level = ZIP_LEVEL);

// Writes a ZIP archive into memory, one entry after another, in the order they are begun.
// Every entry is Deflate-compressed (method 8), stamped with the local date and time at which it
// is begun, and has no extra fields; there are no directory entries, no data descriptors and no
// ZIP64 records, so an entry, and the whole archive, must stay below 4 GiB (std::length_error
// otherwise). Entry names are stored as given and should be ASCII.
class ZipWriter {
 public:
  class Entry;

  // `capacity` is the output reserved up front (zip_bound gives one that is never exceeded); the
  // output grows when it is too small, a big one without being copied (Bytes::grow).
  explicit ZipWriter(std::size_t capacity = 0, int level = ZIP_LEVEL);
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  ~ZipWriter();

  // Adds a whole entry `name` holding `content`.
  void add(std::string_view name, std::string_view content);

  // Begins entry `name`, whose content is then given in chunks through the returned Entry. The
  // Entry must be finished before another one is begun or the archive finished, and must not
  // outlive the writer.
  [[nodiscard]] Entry begin_entry(std::string_view name);

  // Writes the central directory and the end record and returns the archive. The writer is empty
  // afterwards and must not be used again.
  [[nodiscard]] Bytes finish();

 private:
  struct Record;
  struct Compressor;

  void write_local_header(const Record& record);
  void compress(std::string_view chunk, bool last);
  void end_entry();
  char* reserve(std::size_t bytes);
  void grow(std::size_t more);

  Bytes out_;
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
