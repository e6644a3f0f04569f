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
// not single one out. Six explanations of the sample's lines are scored: each candidate, read as
// the reader would read the sample with it, "runs of spaces" and "no delimiter"; the last two can
// win but are never named. A candidate scores the uniformity of its rows (one pattern on nearly
// every record, perhaps after a banner, a ragged table under its header, rows of a few kinds,
// sections of a heading over rows of one count, a lone header with evidence) times the share of its
// cells holding a value of a type, weighed by its header and the quoted fields it reads cleanly;
// tests that a text fails (broken quotes, occurrences with nothing on one side, words aligned by
// spaces inside fields, key-value lines, a setting's value, tabs inside fields, padding of another
// candidate) rule it out. It is named only when it scores at least 1.7 times every other
// explanation. Comment lines (starting with '#', '!' or '%'), C comments opened at a line's start,
// blank lines and leading title lines do not vote. The model in full opens sniff.cpp. An empty
// sample, or one where no candidate occurs, gives nothing.
// `truncated` tells that the sample is only the start of the text: its last record is then left out
// unless the sample ends just after a line break outside quotes. A record still inside an open
// quote at the end of the sample is always left out. Allocates nothing.
std::optional<char> detect_delimiter(std::string_view sample, bool truncated);

// The delimiter of UTF-8 `text` as an inspection detects it: detect_delimiter over its first
// SNIFF_CODE_POINTS code points, truncated when the text goes on beyond them.
std::optional<char> detect_delimiter_in(std::string_view text);

}  // namespace tessary
