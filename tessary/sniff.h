// Delimiter detection.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tessary {

// The first `code_points` code points of UTF-8 `text`, as a view into it (all of `text` when it is
// shorter). `text` must be valid UTF-8: code points are counted by their lead bytes, so the cut
// never falls inside one.
std::string_view leading_code_points(std::string_view text, std::size_t code_points);

// Names the delimiter of a CSV sample among ',', ';', '\t' and '|', or nothing when the sample does
// not support any of them. A candidate is named when, reading the sample as the reader would with
// that candidate, it occurs outside quotes the same number of times (at least once) in at least
// 90% of the non-blank records, and no closing quote is followed by anything but the candidate, a
// line break or the end. Among such candidates the larger share of records holding the count
// wins, then the higher count, then the first in the order above. An empty sample, or one
// where no candidate occurs or every candidate's count varies, gives nothing.
// `truncated` tells that the sample is only the start of the text: its last record is then left
// out unless the sample ends just after a line break outside quotes. A record still inside an open
// quote at the end of the sample is always left out. Allocates nothing.
std::optional<char> detect_delimiter(std::string_view sample, bool truncated);

// The delimiter of UTF-8 `text` as an inspection detects it: detect_delimiter over its first
// SNIFF_CODE_POINTS code points, truncated when the text goes on beyond them.
std::optional<char> detect_delimiter_in(std::string_view text);

}  // namespace tessary
