// Which delimiters would read a text as a table: what the window suggests when detection names
// none. Detection itself is detect_delimiter's alone.
#pragma once

#include <string_view>
#include <vector>

namespace tessary {

// The names (keys of DELIMITERS, in their order, "auto" never) of the delimiters under which the
// start of UTF-8 `text` reads as a consistent table: its first SNIFF_CODE_POINTS code points, cut
// after their last line break when the text goes on, hold two records or more, all of the same
// number of fields, two or more, under the reader's rules (empty lines left out). None when no
// delimiter does.
std::vector<std::string_view> consistent_delimiters(std::string_view text);

}  // namespace tessary
