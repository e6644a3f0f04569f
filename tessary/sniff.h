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
// not single one out. A candidate is named when, reading the sample as the reader would with it,
// the records have the shape of a table on it: it occurs the same number of times (at least once)
// in at least 90% of the records that vote, two at least, perhaps after a banner or declaration
// lines; or it is the only candidate and the records are a ragged table under its header or rows
// of a few kinds, each kind with its own length; or it is the tab alone between tidy fields of
// ragged records; or a lone record has quoted fields around it or many tidy fields of it and no
// other candidate, or is a header over one record longer than the sample. It must read the quoted
// fields, separate text and split the header too; a candidate that only pads another, sits among
// words aligned by spaces, makes fewer fields than runs of spaces make columns, or ends the keys
// of key-value lines is not named, and evidence (tab padding, the header, quoting)
// decides between candidates that qualify. Comment lines (starting with '#', '!' or '%'), blank
// lines and leading title lines do not vote. The rules in full, with the kind of file each
// serves, open sniff.cpp. An empty sample, or one where no candidate occurs, gives nothing.
// `truncated` tells that the sample is only the start of the text: its last record is then left
// out unless the sample ends just after a line break outside quotes. A record still inside an open
// quote at the end of the sample is always left out. Allocates nothing.
std::optional<char> detect_delimiter(std::string_view sample, bool truncated);

// The delimiter of UTF-8 `text` as an inspection detects it: detect_delimiter over its first
// SNIFF_CODE_POINTS code points, truncated when the text goes on beyond them.
std::optional<char> detect_delimiter_in(std::string_view text);

}  // namespace tessary
