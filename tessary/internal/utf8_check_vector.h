// The UTF-8 check of decode.cpp over the vector layer, written once and built once per form:
// decode.cpp includes this text inside each form's namespace (tessary::avx2, tessary::avx512) and
// target region, where ByteVector and its operations are that form's, after the nibble tables
// FIRST_HIGH, FIRST_LOW and SECOND_HIGH it reads. No include guard: it is included once per form.

struct Utf8Tables {
  ByteVector first_high, first_low, second_high;
};

// The faults of the bytes of `block`, given the block before it (see decode.cpp).
[[gnu::always_inline]] inline ByteVector utf8_faults(const Utf8Tables& t, ByteVector before,
                                                     ByteVector block) {
  const ByteVector back1 = back<1>(before, block);
  const ByteVector pair = lookup_16(t.first_high, high_nibbles(back1)) &
                          lookup_16(t.first_low, low_nibbles(back1)) &
                          lookup_16(t.second_high, high_nibbles(block));
  // Bytes two places after an E0..FF lead, or three after an F0..FF one, must be continuations.
  const ByteVector third = minus_or_zero(back<2>(before, block), 0xE0 - 0x80);
  const ByteVector fourth = minus_or_zero(back<3>(before, block), 0xF0 - 0x80);
  return ((third | fourth) & splat(0x80)) ^ pair;
}

inline bool valid_utf8(const unsigned char* p, const unsigned char* end) {
  const Utf8Tables t{table_16(FIRST_HIGH), table_16(FIRST_LOW), table_16(SECOND_HIGH)};
  constexpr auto size = static_cast<std::ptrdiff_t>(ByteVector::SIZE);
  ByteVector before = zero();
  ByteVector faults = zero();
  for (; end - p >= size; p += size) {
    const ByteVector block = load(p);
    faults = faults | utf8_faults(t, before, block);
    before = block;
  }
  // The rest, and at least one zero after the text for a sequence cut short at its end.
  faults = faults | utf8_faults(t, before, load_partial(p, static_cast<std::size_t>(end - p)));
  return !any(faults);
}
