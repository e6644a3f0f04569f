// After an analysis is refused for its encoding or delimiter: which choice would read the file.
#pragma once

#include <string>
#include <string_view>

#include "gui/window_logic.h"

namespace tessary {

inline constexpr std::string_view ENCODING_REFUSED =
    "Incompatible encoding. Select UTF-8, Windows-1252 or UTF-16 explicitly.";
inline constexpr std::string_view DELIMITER_REFUSED =
    "Delimiter could not be detected. Select it explicitly.";

// For an analysis with the options `tried` that failed with `message`: after ENCODING_REFUSED,
// the encodings that decode the file's bytes without fault; after DELIMITER_REFUSED, the
// delimiters under which the start of the decoded text is a consistent table (see
// consistent_delimiters); each said in one sentence, also when there are none. Empty after any
// other message, or when the file can no longer be read. It suggests only: nothing is chosen.
std::string refusal_hint(const AnalysisOptions& tried, std::string_view message);

}  // namespace tessary
