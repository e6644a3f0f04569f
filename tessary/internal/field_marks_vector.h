// The rule of checks.cpp's vector walks over the vector layer, written once and built once per
// form: checks.cpp includes this text inside each form's namespace and target region, where Lanes
// and LaneMask are that form's, after the byte ranges of the rule's classes and its lengths. No
// include guard: it is included once per form.

// The lanes of `x` in any of the `count` ranges at `ranges`.
[[gnu::always_inline]] inline LaneMask in_ranges(Lanes x, const ByteRange* ranges,
                                                 std::size_t count) {
  LaneMask in = in_range(x, ranges[0].low, ranges[0].high);
  for (std::size_t i = 1; i < count; ++i) in = in | in_range(x, ranges[i].low, ranges[i].high);
  return in;
}

// One bit per lane whose field the rule marks, given its first and last bytes and its length.
[[gnu::always_inline]] inline unsigned fields_marked(Lanes first, Lanes last, Lanes n,
                                                     bool data_record) {
  LaneMask want = in_ranges(first, FIRST_ALWAYS_RANGES.data(), FIRST_ALWAYS_RANGES.size()) |
                  in_ranges(last, LAST_INTEREST_RANGES.data(), LAST_INTEREST_RANGES.size()) |
                  above(n, static_cast<int>(EXCEL_CELL_UNITS));
  if (data_record) {
    const LaneMask code = above(n, static_cast<int>(LONG_IDENTIFIER_DIGITS) - 1) |
                          (equal(first, '0') & above(n, static_cast<int>(LEADING_ZERO_LENGTH) - 1));
    want = want | (in_ranges(first, FIRST_CODE_RANGES.data(), FIRST_CODE_RANGES.size()) & code);
  }
  return bits(want);
}
