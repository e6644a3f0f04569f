// The CSV writer's marks of one record (csv_writer.cpp) over the vector layer, written once and
// built once per form: csv_writer.cpp includes this text inside each form's namespace and target
// region, where ByteVector and its operations are that form's, after RecordSpan and RecordMarks.
// No include guard: it is included once per form.

// The bytes from `p` on, as many as a vector holds, or those before `end` (then zeros).
[[gnu::always_inline]] inline ByteVector load_before(const void* p, const void* end) {
  const auto left =
      static_cast<std::size_t>(static_cast<const char*>(end) - static_cast<const char*>(p));
  return left >= ByteVector::SIZE ? load(p) : load_partial(p, left);
}

// Marks the bytes of the record's text that force quotes and its double quotes; returns whether
// any byte forces quotes.
inline bool mark_bytes(const RecordSpan& record, char delimiter, RecordMarks& marks) {
  using Bits = decltype(equal_bits(zero(), 0));
  Bits any = 0;
  for (std::size_t i = 0; i < record.bytes; i += ByteVector::SIZE) {
    const ByteVector x = load_before(record.text + i, record.text_end);
    const Bits quotes = equal_bits(x, '"');
    Bits forcing = quotes | equal_bits(x, delimiter) | equal_bits(x, '\r') | equal_bits(x, '\n');
    if (record.bytes - i < ByteVector::SIZE) forcing &= (Bits{1} << (record.bytes - i)) - 1;
    std::memcpy(marks.quotes.data() + i / 8, &quotes, sizeof quotes);
    std::memcpy(marks.forcing.data() + i / 8, &forcing, sizeof forcing);
    any |= forcing;
  }
  return any != 0;
}

// Marks the filled fields: a field is empty when its end equals the one before it, so the ends
// are compared with themselves one entry on, a 16-bit end as two bytes.
inline void mark_filled(const RecordSpan& record, RecordMarks& marks) {
  using Bits = decltype(equal_bits(zero(), 0));
  constexpr std::size_t ENDS_PER_VECTOR = ByteVector::SIZE / 2;
  constexpr auto LOW_BYTES = static_cast<Bits>(0x5555555555555555ULL);
  for (std::size_t f = 0; f < record.fields; f += ENDS_PER_VECTOR) {
    const ByteVector ends = load_before(record.ends + f, record.ends_end);
    const ByteVector next = load_before(record.ends + f + 1, record.ends_end);
    const Bits same = equal_bits(ends ^ next, 0);
    const Bits differ = ~(same & (same >> 1)) & LOW_BYTES;
    std::memcpy(marks.filled.data() + f / 4, &differ, sizeof differ);
  }
}

inline char* put_common_record(char* out, const RecordSpan& record, ShortBounds bounds,
                               bool neutralize, RecordMarks& marks, const Delimiters& delimiters,
                               const QuoteTest& test) {
  return put_common_record_with<mark_bytes, mark_filled>(out, record, bounds, neutralize, marks,
                                                         delimiters, test);
}
